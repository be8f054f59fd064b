#include "board/users/password_hash.h"

#include <crypt.h>
#include <string.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/control_bytes.h"

namespace board {

namespace {

// crypt_r's work area is large (about 32 KiB): on the heap, zeroed as the
// library asks, and zeroed again after use since it held the password.
struct CryptArea {
  std::unique_ptr<crypt_data> data = std::make_unique<crypt_data>();
  CryptArea() { std::memset(data.get(), 0, sizeof(crypt_data)); }
  ~CryptArea() { explicit_bzero(data.get(), sizeof(crypt_data)); }
};

// A crypt hash starts with '$' and names its method; crypt_r's failure
// marks ("*0", "*1") and a bare old DES hash are never taken.
bool LooksLikeAHash(std::string_view hash) {
  return hash.size() > 3 && hash.front() == '$' && hash.size() < CRYPT_OUTPUT_SIZE;
}

bool SameInConstantTime(std::string_view a, std::string_view b) {
  // Every byte of the longer one is looked at whatever the first
  // difference; only the length (the hash's, known to all) shows.
  size_t length = a.size() > b.size() ? a.size() : b.size();
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < length; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    differ |= static_cast<unsigned char>(x ^ y);
  }
  return differ == 0;
}

}  // namespace

std::string PasswordFault(std::string_view password) {
  if (password.size() < kShortestPassword)
    return "a password needs at least " + std::to_string(kShortestPassword) + " characters";
  if (password.size() > kLongestPassword)
    return "a password may have at most " + std::to_string(kLongestPassword) + " characters";
  for (char c : password)
    if (IsControlByte(static_cast<unsigned char>(c)))
      return "a password is one line of text without control characters";
  return {};
}

jam::Status HashPassword(std::string_view password, std::string& hash) {
  if (std::string fault = PasswordFault(password); !fault.empty()) return jam::Status::Error(fault);
  // No method named and no random bytes given: the library's default (its
  // strongest) method, with a salt from the system's random source.
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  errno = 0;
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr || salt[0] == '*')
    return jam::Status::Error(std::string("the crypt library made no salt (") + std::strerror(errno) + ")");
  std::string phrase(password);
  CryptArea area;
  const char* made = crypt_r(phrase.c_str(), salt, area.data.get());
  ForgetPassword(phrase);
  if (made == nullptr || !LooksLikeAHash(made))
    return jam::Status::Error(std::string("the crypt library made no hash (") + std::strerror(errno) + ")");
  hash = made;
  return jam::Status();
}

bool PasswordMatches(std::string_view password, std::string_view hash) {
  if (!LooksLikeAHash(hash) || password.size() >= CRYPT_MAX_PASSPHRASE_SIZE) return false;
  std::string phrase(password);
  std::string setting(hash);
  CryptArea area;
  const char* made = crypt_r(phrase.c_str(), setting.c_str(), area.data.get());
  ForgetPassword(phrase);
  return made != nullptr && LooksLikeAHash(made) && SameInConstantTime(made, hash);
}

void SpendAPasswordCheck(std::string_view password) {
  // Made once with the board's own method and cost, so it costs what a
  // caller's hash costs.
  static const std::string noCallersHash = [] {
    std::string hash;
    if (!HashPassword("no caller's password", hash).ok()) hash.clear();
    return hash;
  }();
  if (!noCallersHash.empty()) (void)PasswordMatches(password, noCallersHash);
}

void ForgetPassword(std::string& password) {
  if (!password.empty()) explicit_bzero(password.data(), password.size());
  password.clear();
}

}  // namespace board
