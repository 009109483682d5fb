/*
 * Records each call before looking at the answer queues, so a request that finds its queue empty
 * still counts.
 */
#include "support/ScriptedDialogs.h"

namespace psdkvx {

std::optional<std::string> TScriptedDialogs::ChooseFile() {
    ++FileRequests;
    if (Files.empty()) return std::nullopt;
    // A queued nullopt is a scripted cancel and uses up one turn.
    std::optional<std::string> answer = std::move(Files.front());
    Files.pop_front();
    return answer;
}

void TScriptedDialogs::ShowMessage(const std::string& text) {
    Messages.push_back(text);
}

bool TScriptedDialogs::Confirm(const std::string& caption, const std::string& text) {
    Confirmations.emplace_back(caption, text);
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
}

} // namespace psdkvx
