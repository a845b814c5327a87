#pragma once

#include "link/port_dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// The port commands' dialogs for tests: every dialog writes down what it was shown and answers
// from the script (std::nullopt: cancelled).
class ScriptedPortDialogs : public PortDialogs {
public:

    // The script: the password dialog takes the answers in turn and cancels once they run out.
    std::deque<std::optional<std::string>> Passwords;
    std::optional<std::string> PortAnswer;
    std::optional<double> RateAnswer;

    // What was shown.
    std::vector<std::string> Prompts;
    int PortDialogsShown = 0;
    std::vector<PortEntry> Entries;
    int SelectedIndex = -2;
    std::vector<uint32_t> RatesOffered;

    std::optional<std::string> AskPassword(const std::string& prompt) override
    {
        Prompts.push_back(prompt);
        if (Passwords.empty())
            return std::nullopt;
        auto answer = Passwords.front();
        Passwords.pop_front();
        return answer;
    }

    std::optional<std::string> ChoosePortEntry(const std::vector<PortEntry>& entries,
                                               int selectedIndex) override
    {
        ++PortDialogsShown;
        Entries = entries;
        SelectedIndex = selectedIndex;
        return PortAnswer;
    }

    std::optional<double> ChooseBaudRate(uint32_t current) override
    {
        RatesOffered.push_back(current);
        return RateAnswer;
    }
};
