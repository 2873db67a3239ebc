#pragma once
// Text-input formatters: each maps (old value, new value) of an edit to the value the
// field takes. Pure functions of their input, so QML fields and tests share them.

#include <QString>

#include <functional>

// A field's text with its selection and composing range (-1, -1 when none).
struct TextEditingValue
{
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    // The text with the cursor after its last character and no composing range.
    static TextEditingValue collapsedAtEnd(const QString &text)
    {
        return {text, int(text.size()), int(text.size()), -1, -1};
    }
    friend bool operator==(const TextEditingValue &, const TextEditingValue &) = default;
};

class TextInputFormatter
{
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const = 0;
};

// Keeps the digits 0-9 only (the code boxes' first filter).
class DigitsOnlyFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const override;
};

// A code box: a text of two or more characters is a paste, whose digits go to the
// paste callback while the box keeps the first of them.
class PasteSpreadingDigitFormatter final : public TextInputFormatter
{
public:
    explicit PasteSpreadingDigitFormatter(std::function<void(const QString &digits)> onPaste) : m_onPaste(std::move(onPaste)) {}
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const override;

private:
    std::function<void(const QString &)> m_onPaste;
};

class UpperCaseFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const override;
};

// Up to 16 digits in groups of four: "4242 4242 4242 4242".
class CardNumberFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const override;
};

// Up to 4 digits with "/" before the third: "12/34".
class CardExpiryFormatter final : public TextInputFormatter
{
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const override;
};

// The digits 0-9 of text, in order.
QString digitsOf(const QString &text);
