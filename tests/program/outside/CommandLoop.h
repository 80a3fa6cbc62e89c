#pragma once

// The launchers' conversation with the outside test that drives them: one command a line on
// standard input, its words separated by spaces, and one line of answer for each, until "quit"
// or the end of the input.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

// `answer` takes a command's words (never none) and returns its one answer.
template <class Answer>
void answerCommands(Answer answer)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (words.empty()) {
            continue;
        }
        if (words[0] == "quit") {
            break;
        }
        std::string reply = answer(words);
        // One line per answer.
        for (char &c : reply) {
            if (c == '\n') {
                c = ' ';
            }
        }
        std::cout << reply << std::endl;
    }
}

} // namespace ostrel::test
