/*
 * Asks for a password and remembers for the rest of the run that it was given. CheckAccess
 * consults the shared AccessGranted flag first and otherwise calls AskPassword, which hashes the
 * typed text with the stored salt and compares digests. HashPassword writes the same form that
 * ParseStored reads, so the two must change together.
 */
#include "link/access_gate.h"

#include "common/messages.h"
#include "common/sha256.h"
#include "common/text.h"
#include "link/port_dialogs.h"

#include <optional>
#include <random>

// CheckAccess sets this after a correct password and never clears it; while it is true, no dialog
// appears.
bool AccessGranted = false;

// The factory password, salted; its clear text is kept out of the program on purpose.
std::string AccessPassword = "sha256$5d0c3b7e2a914f68c1e0a7d4b9f2368e$"
                             "be07d4456e37213c4ea33964c122218103d4e06e9a7b3f4969b5c32970d69f69";

namespace {
constexpr const char* Scheme = "sha256$";
constexpr size_t SaltBytes = 16;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes both letter cases. The even length checked first keeps text[i + 1] in range.
std::optional<std::string> FromHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
}

// Both members hold raw bytes, already decoded from hex.
struct StoredPassword {
    std::string Salt;
    std::string Digest;
};

// "sha256$<salt hex>$<digest hex>"; anything else accepts no password at all.
std::optional<StoredPassword> ParseStored(std::string_view stored)
{
    const std::string_view scheme(Scheme);
    if (stored.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    stored.remove_prefix(scheme.size());
    const size_t dollar = stored.find('$');
    if (dollar == std::string_view::npos)
        return std::nullopt;
    auto salt = FromHex(stored.substr(0, dollar));
    auto digest = FromHex(stored.substr(dollar + 1));
    // SameDigest indexes the stored digest by the computed one's size, so a digest of another
    // length has to be turned away here.
    if (!salt || !digest || digest->size() != Sha256Digest().size())
        return std::nullopt;
    return StoredPassword{std::move(*salt), std::move(*digest)};
}

// Touches every byte whatever differs, so the time taken tells nothing about the password.
bool SameDigest(const Sha256Digest& a, const std::string& b)
{
    // Collects the differing bits of all the bytes: 0x5A against 0x5B leaves 0x01, and only a full
    // match stays 0.
    uint8_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<uint8_t>(a[i] ^ static_cast<uint8_t>(b[i]));
    return difference == 0;
}
} // namespace

bool CheckAccess(PortDialogs& dialogs)
{
    if (AccessGranted)
        return true;
    if (AskPassword(dialogs, Text("link.access.password-prompt"), AccessPassword)) {
        AccessGranted = true;
        return true;
    }
    ShowError(Text("link.access.wrong-password"));
    return false;
}

bool AskPassword(PortDialogs& dialogs, const std::string& prompt, const std::string& expectedHash)
{
    // A cancelled dialog compares the empty text.
    const std::string typed = dialogs.AskPassword(prompt).value_or("");
    const auto stored = ParseStored(expectedHash);
    // The salt goes before the password, as in HashPassword; another order would match no stored
    // hash. A stored text that does not parse gives false whatever was typed.
    return stored && SameDigest(Sha256(stored->Salt + typed), stored->Digest);
}

std::string HashPassword(const std::string& password)
{
    std::random_device random;
    std::string salt;
    // Each draw gives one salt byte from its low 8 bits. The salt is drawn anew on each call, so
    // hashing one password twice normally gives two different texts, and both accept it.
    for (size_t i = 0; i < SaltBytes; ++i)
        salt.push_back(static_cast<char>(random() & 0xFF));
    return Scheme + ToHex(salt) + "$" + ToHex(Sha256(salt + password));
}
