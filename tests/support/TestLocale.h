// The locale's character type (LC_CTYPE) set for one test, as the program's setlocale would set
// it, and put back afterwards.
#pragma once

#include <clocale>
#include <string>

namespace psdkvx::test {

class TLocaleGuard {
  public:
    explicit TLocaleGuard(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~TLocaleGuard() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    TLocaleGuard(const TLocaleGuard&) = delete;
    TLocaleGuard& operator=(const TLocaleGuard&) = delete;
    bool Ok() const { return ok_; }

  private:
    std::string saved_;
    bool ok_ = false;
};

} // namespace psdkvx::test
