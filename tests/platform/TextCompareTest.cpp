// Text comparison by the rules of the user's locale.
#include "platform/TextCompare.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace psdkvx {
namespace {

using namespace std::string_literals;

// Switches the whole process to a named locale for one scope and puts the old one back at its end,
// so AnsiSameText is checked under known rules without changing them for later tests.
class LocaleGuard {
  public:
    // setlocale may reuse its buffer at the next call, so the old name is copied into a string
    // before the switch.
    explicit LocaleGuard(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, old_.c_str()); }
    bool Ok() const { return ok_; }

  private:
    std::string old_;
    bool ok_ = false;
};

TEST(AnsiSameText, IgnoresLetterCaseOnly) {
    LocaleGuard locale("C.UTF-8");
    if (!locale.Ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    // The É literals are split because a hex escape would swallow the "c" after it. The s suffix
    // keeps what follows a zero byte: "a\0b"s has three characters.
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Logo", "logo", true},
        {"SHADOW", "shadow", true},
        {"a_b", "A_B", true},
        {"\xC3\x89"
         "cole",
         "\xC3\xA9"
         "COLE",
         true},                 // É and é in UTF-8
        {"\xC9", "\xE9", true}, // not UTF-8: read as Latin-1 É and é
        {"Logo", "Logo ", false},
        {"Logo", "Log", false},
        {"abc", "abd", false},
        {"a\0b"s, "a\0B"s, true},
        {"a\0b"s, "a"s, false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

} // namespace
} // namespace psdkvx
