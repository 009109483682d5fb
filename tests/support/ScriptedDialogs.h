// The window's dialogs answered from a script, with a record of what was asked: the window's
// tests and the screenshot tool drive the window through them.
#pragma once

#include "widgets/Dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace psdkvx {

class TScriptedDialogs : public TDialogs {
  public:
    std::optional<std::string> ChooseFile() override;
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& caption, const std::string& text) override;

    std::deque<std::optional<std::string>> Files; // next ChooseFile answers; cancel when empty
    std::deque<bool> Answers;                     // next Confirm answers; No when empty
    int FileRequests = 0;
    std::vector<std::string> Messages;
    std::vector<std::pair<std::string, std::string>> Confirmations; // (caption, text)
};

} // namespace psdkvx
