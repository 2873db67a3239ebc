// The program resources compiled into this test program: the version text read back
// through the version API, icon 101 and the manifest.

#include "platform/windows/wintext.h"
#include "wintestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads the version block of the running program once per test. A fatal failure in SetUp keeps the
// test body from running, so the body can rely on data and prefix.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring exe = wintest::ownExecutable();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        ASSERT_GT(size, 0u);
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));
        // VerQueryValueW hands out pointers into data, not copies. They need no freeing, but they
        // are valid only while data is neither resized nor destroyed.
        struct Translation {
            WORD language, codePage;
        } *translation = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation),
                                   &length));
        // The list may hold several language and code page pairs; one whole pair is required, and
        // the first is used.
        ASSERT_GE(length, sizeof(Translation));
        wchar_t block[64];
        // String tables are keyed by language and code page as four hex digits each: language
        // 0x0409 with code page 1200 gives 040904b0.
        swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
        prefix = block;
    }

    // A missing string comes back as a visible marker, so the comparison fails with a readable
    // message instead of following a null pointer.
    std::string text(const wchar_t *name)
    {
        wchar_t *value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), (prefix + name).c_str(), reinterpret_cast<void **>(&value), &length) ||
            value == nullptr)
            return "<missing>";
        return runner::Utf8FromWide(value);
    }

    std::vector<BYTE> data;
    std::wstring prefix;
};

TEST_F(VersionResource, NamesTheVersionMakerAndProduct)
{
    EXPECT_EQ(text(L"FileVersion"), "1.8.26+211");
    EXPECT_EQ(text(L"ProductVersion"), "1.8.26+211");
    EXPECT_EQ(text(L"CompanyName"), "Ombrask");
    EXPECT_EQ(text(L"ProductName"), "Vantorel");
    EXPECT_EQ(text(L"OriginalFilename"), "Vantorel.exe");

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Two 16-bit parts share each DWORD: 1.8 is 0x00010008 and 26.211 is 0x001A00D3. The numbers
    // must agree with the text 1.8.26+211 checked above.
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 8u);
    EXPECT_EQ(fixed->dwFileVersionLS, (26u << 16) | 211u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(ProgramResources, IconAndManifest)
{
    const HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
    // Loaded without LR_SHARED, the icon belongs to the caller and has to be destroyed.
    const HANDLE icon = LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0);
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr)
        DestroyIcon(static_cast<HICON>(icon));

    // Resource id 1 is the one Windows reads as the manifest of an executable.
    const HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(found, nullptr);
    const auto *bytes = static_cast<const char *>(LockResource(LoadResource(self, found)));
    // Resource data has no terminating zero, so its length must come from SizeofResource.
    const std::string manifest(bytes, SizeofResource(self, found));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos) << "Windows 10";
}

} // namespace
