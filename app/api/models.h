#pragma once
// Bodies and answers of the account, device, bonus, product, rating, server and legal
// routes. Request models only write; answer models read the envelope's data strictly
// (a wrong JSON type fails the conversion, which ends the request as code 500) and
// write themselves back in their own key order.

#include "json.h"

#include <QString>

#include <optional>
#include <vector>

// The device descriptor's fields that go into every sign-in, registration, reset and
// deletion body; each defaults to the empty text.
struct DeviceFields
{
    QString name;
    QString serial;
    QString system;
    static DeviceFields fromJson(const Json &descriptor);
};

struct LoginRequest
{
    std::optional<QString> email;
    std::optional<QString> username;
    QString password;
    DeviceFields device;
    Json toJson() const;
};

struct RegisterRequest
{
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> password;
    DeviceFields device;
    std::optional<QString> code;
    std::optional<QString> referrer;
    Json toJson() const;
};

struct ResetPasswordRequest
{
    QString email;
    QString password;
    DeviceFields device;
    std::optional<QString> code;
    Json toJson() const;
};

struct DeleteAccountRequest
{
    std::optional<QString> email;
    std::optional<QString> username;
    QString password;
    DeviceFields device;
    std::optional<QString> code;
    Json toJson() const;
};

struct BonusClaimRequest
{
    QString name;
    Json toJson() const;
};

struct ReviewRequest
{
    qint64 stars = 0;
    Json toJson() const;
};

struct AuthToken
{
    QString id;
    QString token;
    static AuthToken fromJson(const Json &data);
    Json toJson() const;
};

struct Device
{
    QString id;
    QString name;
    QString serial;
    QString system;
    QString status;
    QString address;
    QString userId;
    DateTime createdAt;
    DateTime updatedAt;
    static Device fromJson(const Json &data);
    Json toJson() const;
};

struct User
{
    QString id;
    QString email;
    std::optional<QString> username;
    std::optional<QString> code;
    QString status;
    std::optional<Device> device;
    DateTime createdAt;
    DateTime updatedAt;
    // The answer's keys this table lacks ("role", "balance", "referral_code"...), in
    // their order; written back unchanged after the known ones.
    Json extra = Json::object();
    static User fromJson(const Json &data);
    Json toJson() const;
};

struct DeviceEntry
{
    QString id;
    QString userId;
    QString name;
    QString serial;
    QString system;
    DateTime createdAt;
    DateTime updatedAt;
    static DeviceEntry fromJson(const Json &data);
    Json toJson() const;
};

struct DeviceList
{
    std::vector<DeviceEntry> devices;
    std::optional<qint64> deviceLimit;
    static DeviceList fromJson(const Json &data);
};

struct Bonus
{
    QString name;
    double days = 0;
    std::optional<bool> available;
    std::optional<bool> claimed;
    std::optional<QString> reason;
    static Bonus fromJson(const Json &data);
    Json toJson() const;
};

struct Product
{
    QString id;
    QString name;
    qint64 price = 0;
    std::optional<qint64> originalPrice;
    std::optional<QString> appleSku;
    double period = 0;
    QString status;
    DateTime createdAt;
    DateTime updatedAt;
    static Product fromJson(const Json &data);
    Json toJson() const;
};

struct ProductList
{
    std::vector<Product> products;
    static ProductList fromJson(const Json &data);
};

struct Rating
{
    std::optional<qint64> stars;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    static Rating fromJson(const Json &data);
    Json toJson() const;
};

struct ServerNode
{
    qint64 id = 0;
    QString zone;
    QString addr;
    QString city;
    QString country;
    QString status;
    bool premium = false;
    DateTime createdAt;
    DateTime updatedAt;
    static ServerNode fromJson(const Json &data);
    Json toJson() const;
};

struct LegalDocument
{
    Json id;
    QString hash;
    QString userAgreement;
    QString privacyPolicy;
    DateTime createdAt;
    DateTime updatedAt;
    static LegalDocument fromJson(const Json &data);
    Json toJson() const;
};

// The legal-document maps of value whose "user_agreement" and "privacy_policy" are both
// texts that are not blank, in their order, untrimmed.
std::vector<Json> completeLegalDocuments(const Json &value);
