// Protected credentials on libsodium secretbox: file format, key handling and recovery from bad files.
//
// Data file: "SKCRED1\n", a 24-byte random nonce, then secretbox(entries) where entries are, repeated,
// a 4-byte little-endian name length, the name, a 4-byte value length, the value.
#include "platform/store/ProtectedCredentials.h"

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/core/Str.h"
#include "platform/store/StoreFiles.h"

namespace sk {
namespace fs = std::filesystem;

namespace {

// Keeps named secrets in a map and mirrors the whole map to one encrypted file. open() prepares
// the directories, then the device key, then the data file, and hands the key and path to the
// object only at the end, so an earlier failure yields an object that works in memory. set() and
// erase() build a changed copy, have write() seal and store it, and adopt it only on success,
// which keeps memory and file in step. Buffers and maps that held secrets are zeroed on these
// paths before release.
constexpr std::string_view kMagic = "SKCRED1\n";
constexpr size_t kMaxFileBytes = 1 << 20;

// sodium_memzero is used because a compiler may drop a plain memset on memory that is about to be
// released. It must run before clear(), which sets the size to zero without erasing the bytes.
void wipe(std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

// Clearing the map frees the strings without zeroing them, so the values are wiped first; the
// names are not.
void wipe(std::map<std::string, std::string>& secrets) {
    for (auto& [name, value] : secrets)
        wipe(value);
    secrets.clear();
}

// sodium_init() returns 0 the first time and 1 when already initialised, so calling this
// repeatedly is fine; a negative result is a failure.
bool sodiumReady() {
    return sodium_init() >= 0;
}

// Lowest byte first: 300 (0x12C) becomes 2C 01 00 00. Higher bits are dropped, so the caller
// checks that n fits in 32 bits.
void putLength(std::string& out, size_t n) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

// Needs `at` <= in.size(), or the subtraction would wrap. On success `at` stands just after the
// length and n bytes are known to follow, so the caller can take them directly.
bool takeLength(const std::string& in, size_t& at, size_t& n) {
    if (in.size() - at < 4) return false;
    n = 0;
    // The cast to unsigned char prevents sign extension: a byte of 0x80 would otherwise set all
    // the higher bits of n.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<size_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
    at += 4;
    // Comparing with what remains avoids computing at + n, which could overflow on a huge length.
    return n <= in.size() - at;
}

// The link itself is examined, so a dangling symbolic link counts as existing. So does a path
// whose status fails for another reason than not being found, which sends it to the read and its
// error handling.
bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

ProtectedCredentials::ProtectedCredentials() = default;

ProtectedCredentials::~ProtectedCredentials() {
    wipe(key_);
    wipe(secrets_);
}

// One entry "password" = "abc" gives 4 + 8 + 4 + 3 = 19 plain bytes, and a file of 8 + 24 + 16 +
// 19 = 67 bytes with magic, nonce and authentication tag.
Result<std::string> ProtectedCredentials::seal(const std::map<std::string, std::string>& secrets,
                                               const std::string& key) {
    if (!sodiumReady()) return fail("the cryptography library could not start");
    if (key.size() != crypto_secretbox_KEYBYTES) return fail("the device key has the wrong size");
    std::string plain;
    for (const auto& [name, value] : secrets) {
        if (name.size() > UINT32_MAX || value.size() > UINT32_MAX) return fail("a secret is too large");
        putLength(plain, name.size());
        plain += name;
        putLength(plain, value.size());
        plain += value;
    }
    std::string out(kMagic);
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // Every seal needs a fresh nonce: two messages under the same key and nonce would reveal how
    // their contents differ.
    randombytes_buf(nonce, sizeof nonce);
    out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    size_t header = out.size();
    // The output is grown before its address is taken, since the call writes the tag and
    // ciphertext straight into it and a resize may move the buffer.
    out.resize(header + crypto_secretbox_MACBYTES + plain.size());
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(out.data() + header),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.data()));
    wipe(plain);
    return out;
}

Result<std::map<std::string, std::string>> ProtectedCredentials::unseal(const std::string& sealed,
                                                                        const std::string& key) {
    if (!sodiumReady()) return fail("the cryptography library could not start");
    if (key.size() != crypto_secretbox_KEYBYTES) return fail("the device key has the wrong size");
    size_t header = kMagic.size() + crypto_secretbox_NONCEBYTES;
    // The size test also keeps the subtraction below from wrapping. The smallest valid file has 8
    // + 24 + 16 = 48 bytes and holds an empty map.
    if (sealed.size() < header + crypto_secretbox_MACBYTES || sealed.compare(0, kMagic.size(), kMagic) != 0)
        return fail("not a credentials file");
    std::string plain(sealed.size() - header - crypto_secretbox_MACBYTES, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
    // The tag is verified before anything is decrypted, so a wrong key and a damaged file give the
    // same failure and cannot be told apart.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   reinterpret_cast<const unsigned char*>(sealed.data() + header),
                                   sealed.size() - header, nonce,
                                   reinterpret_cast<const unsigned char*>(key.data())) != 0)
        return fail("it does not decrypt with this device's key (damaged, or written on another device)");
    std::map<std::string, std::string> secrets;
    size_t at = 0;
    while (at < plain.size()) {
        size_t nameLength = 0, valueLength = 0;
        if (!takeLength(plain, at, nameLength)) break;
        std::string name = plain.substr(at, nameLength);
        at += nameLength;
        if (!takeLength(plain, at, valueLength)) break;
        // If a name occurs twice the later value wins; seal() writes from a map and so produces
        // each name once.
        secrets[name] = plain.substr(at, valueLength);
        at += valueLength;
    }
    // Has to be computed before the wipe, which sets the size of `plain` to zero.
    bool complete = at == plain.size();
    wipe(plain);
    if (!complete) {
        wipe(secrets);
        return fail("its entries are malformed");
    }
    return secrets;
}

std::unique_ptr<ProtectedCredentials> ProtectedCredentials::open(const fs::path& dataFile,
                                                                 const fs::path& keyFile, Log& log) {
    auto creds = std::unique_ptr<ProtectedCredentials>(new ProtectedCredentials());
    // This gives `creds` away, so a caller must return its result at once.
    auto inMemory = [&](const std::string& why) {
        log.error(str("credentials: ", why, "; a remembered password is kept in memory only until exit"));
        return std::move(creds);
    };
    if (!sodiumReady()) return inMemory("the cryptography library could not start");
    // A bare file name has an empty parent path, which stands for the current directory.
    for (const fs::path& dir : {keyFile.parent_path(), dataFile.parent_path()})
        if (Status s = storefiles::ensurePrivateDirectory(dir.empty() ? fs::path(".") : dir); !s)
            return inMemory(s.error());

    // The device key: 32 random bytes, created once.
    std::string key;
    if (pathExists(keyFile)) {
        auto read = storefiles::readFileBounded(keyFile, 4096);
        if (read && read->size() == crypto_secretbox_KEYBYTES) {
            key = std::move(*read);
            if (auto narrowed = storefiles::restrictToUser(keyFile); narrowed && *narrowed)
                log.warning(str("credentials: the key file ", keyFile.string(),
                                " was readable by others; it is now 0600"));
        } else {
            // After a successful move `key` is still empty, which leads into the creation of a new
            // key below.
            std::string why = read ? "it has the wrong size" : read.error();
            auto aside = storefiles::moveAside(keyFile, "unusable");
            if (!aside)
                return inMemory(str("the key file ", keyFile.string(), " cannot be used (", why, ") and ",
                                    aside.error()));
            log.warning(str("credentials: the key file ", keyFile.string(), " could not be used (", why,
                            "); it was set aside as ", aside->string()));
        }
    }
    if (key.empty()) {
        key.resize(crypto_secretbox_KEYBYTES);
        randombytes_buf(key.data(), key.size());
        // Secrets sealed under a key that is gone cannot be read any more; keep them aside, not in the way.
        if (pathExists(dataFile)) {
            // The old data is moved before the new key is written, so a failed move leaves no new
            // key file behind.
            auto aside = storefiles::moveAside(dataFile, "unreadable");
            if (!aside) return inMemory(aside.error());
            log.warning(str("credentials: ", dataFile.string(),
                            " was sealed with a device key that is gone; it was set aside as ",
                            aside->string()));
        }
        if (Status s = storefiles::writePrivateFileAtomically(keyFile, key); !s) {
            wipe(key);
            return inMemory(s.error());
        }
    }

    if (pathExists(dataFile)) {
        auto read = storefiles::readFileBounded(dataFile, kMaxFileBytes);
        // A read error is turned into the same result type as a failed unseal, so one branch below
        // handles both.
        Result<std::map<std::string, std::string>> secrets =
            read ? unseal(*read, key) : Result<std::map<std::string, std::string>>(fail(read.error()));
        if (read) wipe(*read);
        if (secrets) {
            creds->secrets_ = std::move(*secrets);
            if (auto narrowed = storefiles::restrictToUser(dataFile); narrowed && *narrowed)
                log.warning(
                    str("credentials: ", dataFile.string(), " was readable by others; it is now 0600"));
        } else {
            auto aside = storefiles::moveAside(dataFile, "unreadable");
            if (!aside) {
                wipe(key);
                // Staying in memory keeps later changes from overwriting the file that could be
                // neither read nor moved.
                return inMemory(
                    str(dataFile.string(), " cannot be read (", secrets.error(), ") and ", aside.error()));
            }
            log.warning(str("credentials: ", dataFile.string(), " could not be read (", secrets.error(),
                            "); it was set aside as ", aside->string(), " and an empty one is used"));
        }
    }
    // A missing data file is no error: the map starts empty and the first successful set() creates
    // the file.
    creds->key_ = std::move(key);
    creds->dataFile_ = dataFile;
    return creds;
}

std::optional<std::string> ProtectedCredentials::get(const std::string& name) const {
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

Status ProtectedCredentials::write(const std::map<std::string, std::string>& secrets) {
    // Without a file this reports success, so a caller that must know whether a secret reached the
    // disk also asks persistent(), as PlayerPrefs does.
    if (!persistent()) return {};
    auto sealed = seal(secrets, key_);
    if (!sealed) return fail(str("credentials: ", sealed.error()));
    Status s = storefiles::writePrivateFileAtomically(dataFile_, *sealed);
    if (!s) return fail(str("credentials: ", s.error()));
    return {};
}

Status ProtectedCredentials::set(const std::string& name, const std::string& secret) {
    auto it = secrets_.find(name);
    // An unchanged secret causes no write.
    if (it != secrets_.end() && it->second == secret) return {};
    auto next = secrets_;
    next[name] = secret;
    Status s = write(next);
    if (s) std::swap(secrets_, next);
    // After a swap `next` holds the old map, otherwise the rejected one; either way its secrets
    // are wiped.
    wipe(next);
    return s;
}

Status ProtectedCredentials::erase(const std::string& name) {
    if (secrets_.count(name) == 0) return {};
    auto next = secrets_;
    // The value is wiped first because erasing the entry frees its memory without zeroing it.
    wipe(next[name]);
    next.erase(name);
    Status s = write(next);
    if (s) std::swap(secrets_, next);
    wipe(next);
    return s;
}

}  // namespace sk
