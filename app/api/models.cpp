/*
 * Turns the service's JSON into account, device, shop, server and legal values, and writes these
 * and the request bodies as JSON. Most readers first refuse data that is not an object, then take
 * key after key through the json helpers, which settle fallbacks and wrong types. The list readers
 * build on the readers of single entries, so one entry that raises fails the whole list. Writers
 * leave out optional fields that are not set, except a product's original price, which goes out as
 * null.
 */
#include "models.h"

#include <array>

using namespace json;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// An unset value leaves its key out, where null would still show the key. A set but empty text is
// written, so callers keep "not given" and "given as empty" apart.
void putWhenSet(Json &out, const char *key, const std::optional<QString> &value)
{
    if (value)
        out[key] = s(*value);
}

// The three keys go straight into the body beside its other fields, not into an object of their
// own, and are written even when empty.
void putDevice(Json &out, const DeviceFields &device)
{
    out["name"] = s(device.name);
    out["serial"] = s(device.serial);
    out["system"] = s(device.system);
}

// Called before the first field is read, so that a list or a text in place of the record fails as
// a whole, with a message such as "User is not an object", rather than passing as a record full of
// fallbacks.
void requireObject(const Json &data, const char *what)
{
    if (!data.is_object())
        throw FormatError(std::string(what) + " is not an object");
}

} // namespace

// The values are matched to the fields by position. All three are texts, so a changed order in the
// struct would still compile and swap them.
DeviceFields DeviceFields::fromJson(const Json &descriptor)
{
    return DeviceFields{textFormOr(descriptor, "name"), textFormOr(descriptor, "serial"), textFormOr(descriptor, "system")};
}

Json LoginRequest::toJson() const
{
    Json out = Json::object();
    putWhenSet(out, "email", email);
    putWhenSet(out, "username", username);
    out["password"] = s(password);
    putDevice(out, device);
    return out;
}

Json RegisterRequest::toJson() const
{
    Json out = Json::object();
    putWhenSet(out, "email", email);
    putWhenSet(out, "username", username);
    putWhenSet(out, "password", password);
    putDevice(out, device);
    putWhenSet(out, "code", code);
    putWhenSet(out, "referrer", referrer);
    return out;
}

Json ResetPasswordRequest::toJson() const
{
    Json out = Json::object();
    out["email"] = s(email);
    out["password"] = s(password);
    putDevice(out, device);
    putWhenSet(out, "code", code);
    return out;
}

Json DeleteAccountRequest::toJson() const
{
    Json out = Json::object();
    putWhenSet(out, "email", email);
    putWhenSet(out, "username", username);
    out["password"] = s(password);
    putDevice(out, device);
    putWhenSet(out, "code", code);
    return out;
}

Json BonusClaimRequest::toJson() const
{
    // The inner braces are a key and its value: the JSON library reads a list made only of such
    // pairs as an object, here {"name": ...}.
    return Json{{"name", s(name)}};
}

Json ReviewRequest::toJson() const
{
    return Json{{"stars", stars}};
}

AuthToken AuthToken::fromJson(const Json &data)
{
    requireObject(data, "Auth token");
    // Filled by position, id before token; both are texts, so the compiler would not notice a
    // swap.
    return AuthToken{textFormOr(data, "id"), asText(data, "token")};
}

Json AuthToken::toJson() const
{
    return Json{{"id", s(id)}, {"token", s(token)}};
}

Device Device::fromJson(const Json &data)
{
    requireObject(data, "Device");
    Device d;
    d.id = textFormOr(data, "id");
    d.name = asText(data, "name");
    d.serial = asText(data, "serial");
    d.system = asText(data, "system");
    d.status = asText(data, "status");
    d.address = asText(data, "address");
    d.userId = asText(data, "user_id");
    d.createdAt = plainTimeOf(data, "created_at");
    d.updatedAt = plainTimeOf(data, "updated_at");
    return d;
}

Json Device::toJson() const
{
    return Json{{"id", s(id)},         {"name", s(name)},       {"serial", s(serial)},
                {"system", s(system)}, {"status", s(status)},   {"address", s(address)},
                {"user_id", s(userId)}, {"created_at", writeTime(createdAt)}, {"updated_at", writeTime(updatedAt)}};
}

User User::fromJson(const Json &data)
{
    requireObject(data, "User");
    // Must name each key read into a field below. One left out would land in extra as well, and
    // toJson would then write it twice.
    static const std::array<const char *, 8> own = {"id",     "email",  "username",   "code",
                                                    "status", "device", "created_at", "updated_at"};
    User u;
    u.id = textFormOr(data, "id");
    u.email = asText(data, "email");
    u.username = asOptionalText(data, "username");
    u.code = asOptionalText(data, "code");
    u.status = asText(data, "status", QStringLiteral("active"));
    // A device that is present is read by its own rules, so a malformed one fails the whole user;
    // a missing one leaves the field unset.
    if (const Json *device = find(data, "device"))
        u.device = Device::fromJson(*device);
    u.createdAt = plainTimeOf(data, "created_at");
    u.updatedAt = plainTimeOf(data, "updated_at");
    // The keys of one parsed object are unique: appended in order, none looked up.
    reserveMembers(u.extra, data.size());
    for (auto it = data.begin(); it != data.end(); ++it) {
        // A plain search through the eight names: "email" is found and skipped, "role" is not and
        // goes to extra.
        if (std::find_if(own.begin(), own.end(), [&](const char *k) { return it.key() == k; }) == own.end())
            appendMember(u.extra, it.key(), it.value());
    }
    return u;
}

Json User::toJson() const
{
    Json out = Json::object();
    out["id"] = s(id);
    out["email"] = s(email);
    putWhenSet(out, "username", username);
    putWhenSet(out, "code", code);
    out["status"] = s(status);
    if (device)
        out["device"] = device->toJson();
    out["created_at"] = writeTime(createdAt);
    out["updated_at"] = writeTime(updatedAt);
    // extra holds none of the keys above, and its own once each.
    reserveMembers(out, out.size() + extra.size());
    // Appending does not look for an existing key, so code that changes extra must never put one
    // of the fixed keys into it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        appendMember(out, it.key(), it.value());
    return out;
}

DeviceEntry DeviceEntry::fromJson(const Json &data)
{
    requireObject(data, "Device entry");
    DeviceEntry d;
    d.id = textFormOr(data, "id");
    d.userId = textFormOr(data, "user_id");
    d.name = asText(data, "name");
    d.serial = asText(data, "serial");
    d.system = asText(data, "system");
    d.createdAt = serverTimeOf(data, "created_at");
    d.updatedAt = serverTimeOf(data, "updated_at");
    return d;
}

Json DeviceEntry::toJson() const
{
    return Json{{"id", s(id)},         {"user_id", s(userId)},  {"name", s(name)},
                {"serial", s(serial)}, {"system", s(system)},   {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

// Takes two shapes: a bare list of entries, which has no place for a limit, or an object with
// "devices" and "device_limit". Anything else gives an empty list and does not raise, unlike the
// single records.
DeviceList DeviceList::fromJson(const Json &data)
{
    DeviceList out;
    if (data.is_array()) {
        for (const auto &item : data)
            out.devices.push_back(DeviceEntry::fromJson(item));
        return out;
    }
    if (!data.is_object())
        return out;
    if (const Json *devices = find(data, "devices")) {
        if (!devices->is_array())
            throw FormatError(std::string("Field \"devices\" is not a list"));
        for (const auto &item : *devices)
            out.devices.push_back(DeviceEntry::fromJson(item));
    }
    // The limit may come as a number or as text, and one that cannot be read counts as no limit
    // instead of raising: 5 and "5" both give 5, while a missing key becomes the empty text, which
    // does not parse.
    std::optional<qint64> limit;
    const Json *raw = find(data, "device_limit");
    if (raw && raw->is_number()) {
        limit = integerPart(*raw);
    } else {
        bool ok = false;
        const qint64 parsed = (raw ? textForm(*raw) : QString()).toLongLong(&ok);
        if (ok)
            limit = parsed;
    }
    // Zero and negative limits are dropped, so a deviceLimit that is set is at least 1.
    if (limit && *limit >= 1)
        out.deviceLimit = limit;
    // The value is not kept; the read is there for its type check, so that a malformed total fails
    // like any other field.
    asOptionalInt(data, "total");
    return out;
}

Bonus Bonus::fromJson(const Json &data)
{
    requireObject(data, "Bonus");
    // Filled by position, in the order of the struct's fields; available and claimed are both
    // optional flags and could be swapped unnoticed.
    return Bonus{asText(data, "name"), asNumber(data, "days"), asOptionalFlag(data, "available"),
                 asOptionalFlag(data, "claimed"), asOptionalText(data, "reason")};
}

Json Bonus::toJson() const
{
    Json out = Json::object();
    out["name"] = s(name);
    out["days"] = double(days);
    // Left out when unset, so a flag the service did not send does not come back as false.
    if (available)
        out["available"] = *available;
    if (claimed)
        out["claimed"] = *claimed;
    putWhenSet(out, "reason", reason);
    return out;
}

Product Product::fromJson(const Json &data)
{
    requireObject(data, "Product");
    Product p;
    p.id = textFormOr(data, "id");
    p.name = asText(data, "name");
    p.price = asInt(data, "price");
    // Read as any number and then cut to its integer part, so 1299.0 is kept as 1299.
    if (const auto original = asOptionalNumber(data, "original_price"))
        p.originalPrice = integerPart(*original);
    // Takes the text form, so the value need not be a text in the answer.
    if (const Json *sku = find(data, "apple_sku"))
        p.appleSku = textForm(*sku);
    p.period = asNumber(data, "period");
    p.status = asText(data, "status", QStringLiteral("active"));
    p.createdAt = serverTimeOf(data, "created_at");
    p.updatedAt = serverTimeOf(data, "updated_at");
    return p;
}

Json Product::toJson() const
{
    Json out = Json::object();
    out["id"] = s(id);
    out["name"] = s(name);
    out["price"] = price;
    // Written as null when unset, so the key is there either way; both arms must be Json for the
    // choice to have one type.
    out["original_price"] = originalPrice ? Json(*originalPrice) : Json(nullptr);
    // An empty text is left out like an unset one, so it reads back as unset.
    if (appleSku && !appleSku->isEmpty())
        out["apple_sku"] = s(*appleSku);
    out["period"] = double(period);
    out["status"] = s(status);
    out["created_at"] = writeTime(createdAt);
    out["updated_at"] = writeTime(updatedAt);
    return out;
}

ProductList ProductList::fromJson(const Json &data)
{
    ProductList out;
    // Points into data and copies nothing; it stays null when no list is found, which gives an
    // empty result.
    const Json *list = nullptr;
    if (data.is_array()) {
        list = &data;
    } else if (data.is_object()) {
        // The first key found wins: with "products" there, "data" is not looked at, even if the
        // former is empty, and a "products" that is not a list raises instead of moving on.
        for (const char *key : {"products", "data"}) {
            if (const Json *found = find(data, key)) {
                if (!found->is_array())
                    throw FormatError(std::string("Field \"") + key + "\" is not a list");
                list = found;
                break;
            }
        }
        asOptionalInt(data, "total");
    }
    if (list)
        for (const auto &item : *list)
            out.products.push_back(Product::fromJson(item));
    return out;
}

Rating Rating::fromJson(const Json &data)
{
    requireObject(data, "Rating");
    Rating r;
    // No stars stays unset rather than 0, and toJson then leaves the key out, so a missing rating
    // is not taken for a rating of zero.
    if (const auto stars = asOptionalNumber(data, "stars"))
        r.stars = integerPart(*stars);
    r.createdAt = lenientTimeOf(data, "created_at");
    r.updatedAt = lenientTimeOf(data, "updated_at");
    return r;
}

Json Rating::toJson() const
{
    Json out = Json::object();
    if (stars)
        out["stars"] = *stars;
    if (createdAt)
        out["created_at"] = writeTime(*createdAt);
    if (updatedAt)
        out["updated_at"] = writeTime(*updatedAt);
    return out;
}

ServerNode ServerNode::fromJson(const Json &data)
{
    requireObject(data, "Server");
    ServerNode n;
    // A number here and written back as one, unlike the text ids of User or Product.
    n.id = asInt(data, "id");
    n.zone = asText(data, "zone");
    n.addr = asText(data, "addr");
    n.city = asText(data, "city");
    n.country = asText(data, "country");
    // A server sent without a status counts as active.
    n.status = asText(data, "status", QStringLiteral("active"));
    n.premium = asFlag(data, "premium");
    n.createdAt = serverTimeOf(data, "created_at");
    n.updatedAt = serverTimeOf(data, "updated_at");
    return n;
}

Json ServerNode::toJson() const
{
    return Json{{"id", id},
                {"zone", s(zone)},
                {"addr", s(addr)},
                {"city", s(city)},
                {"country", s(country)},
                {"status", s(status)},
                {"premium", premium},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

LegalDocument LegalDocument::fromJson(const Json &data)
{
    requireObject(data, "Legal document");
    LegalDocument d;
    // Looked up directly to keep the value as it came: a number stays a number and a text stays a
    // text when written back, and a missing id becomes null.
    auto it = data.find("id");
    d.id = it != data.end() ? *it : Json(nullptr);
    d.hash = asText(data, "hash");
    d.userAgreement = asText(data, "user_agreement");
    d.privacyPolicy = asText(data, "privacy_policy");
    d.createdAt = serverTimeOf(data, "created_at");
    d.updatedAt = serverTimeOf(data, "updated_at");
    return d;
}

Json LegalDocument::toJson() const
{
    return Json{{"id", id},
                {"hash", s(hash)},
                {"user_agreement", s(userAgreement)},
                {"privacy_policy", s(privacyPolicy)},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

// Gives back the maps themselves, not LegalDocument values, so a document with other fields
// missing or malformed still passes, and its further keys are kept.
std::vector<Json> completeLegalDocuments(const Json &value)
{
    std::vector<Json> out;
    if (!value.is_array())
        return out;
    auto filled = [](const Json &doc, const char *key) {
        auto it = doc.find(key);
        // The order matters: the iterator is read only once the key is known to exist, and get
        // would throw on a value that is not a string. Trimming serves the test alone, so a text
        // of spaces and line breaks counts as blank.
        return it != doc.end() && it->is_string() && !QString::fromStdString(it->get<std::string>()).trimmed().isEmpty();
    };
    // Incomplete documents are skipped one by one: of three, where the second has a blank
    // "privacy_policy", the first and third remain.
    for (const auto &doc : value)
        if (doc.is_object() && filled(doc, "user_agreement") && filled(doc, "privacy_policy"))
            out.push_back(doc);
    return out;
}
