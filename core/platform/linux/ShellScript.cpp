#include "core/platform/linux/ShellScript.h"

#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

namespace pelmora::linux_ {

namespace {

bool nameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads a script's words one after the other: quoting undone, and variables the script gave literal
// values expanded; a word with any other expansion in it is not known. An unquoted line end or control
// operator (; & | ( )) comes as a separator.
class Words {
public:
    struct Word {
        bool separator = false;
        std::string text;
        bool known = true;
        // Written without quotes or expansions: a reserved word such as "exec" may be one.
        bool plain = true;
        // A NAME= at its start, unquoted: an assignment, at a command's start.
        std::string assigns;
    };

    Words(std::string_view text, const std::unordered_map<std::string, std::string>& values)
        : m_text(text), m_values(values) {}

    std::optional<Word> next() {
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c == ' ' || c == '\t') {
                ++m_at;
            } else if (c == '\\' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\n') {
                m_at += 2;
            } else if (c == '#') {
                m_at = std::min(m_text.find('\n', m_at), m_text.size());
            } else if (separator(c)) {
                while (m_at < m_text.size() && separator(m_text[m_at]))
                    ++m_at;
                Word word;
                word.separator = true;
                return word;
            } else {
                return word();
            }
        }
        return std::nullopt;
    }

private:
    static bool separator(char c) {
        return c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')';
    }

    Word word() {
        Word word;
        if (nameStart(m_text[m_at])) {
            std::size_t end = m_at;
            while (end < m_text.size() && nameChar(m_text[end]))
                ++end;
            if (end < m_text.size() && m_text[end] == '=') {
                word.assigns = std::string(m_text.substr(m_at, end - m_at));
                m_at = end + 1;
            }
        }
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c == ' ' || c == '\t' || separator(c))
                break;
            if (c == '\'') {
                word.plain = false;
                auto close = m_text.find('\'', m_at + 1);
                if (close == std::string_view::npos) {
                    word.known = false;
                    m_at = m_text.size();
                    break;
                }
                word.text.append(m_text.substr(m_at + 1, close - m_at - 1));
                m_at = close + 1;
            } else if (c == '"') {
                word.plain = false;
                doubleQuoted(word);
            } else if (c == '\\' && m_at + 1 < m_text.size()) {
                word.plain = false;
                word.text += m_text[m_at + 1];
                m_at += 2;
            } else if (c == '$' || c == '`') {
                word.plain = false;
                expand(word);
            } else {
                word.text += c;
                ++m_at;
            }
        }
        return word;
    }

    void doubleQuoted(Word& word) {
        ++m_at;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at];
            if (c == '\\' && m_at + 1 < m_text.size() &&
                std::string_view("$`\"\\\n").find(m_text[m_at + 1]) != std::string_view::npos) {
                if (m_text[m_at + 1] != '\n')
                    word.text += m_text[m_at + 1];
                m_at += 2;
            } else if (c == '$' || c == '`') {
                expand(word);
            } else {
                word.text += c;
                ++m_at;
            }
        }
        if (m_at == m_text.size())
            word.known = false;
        else
            ++m_at;
    }

    // A $NAME or ${NAME} of a literal value is put in; anything else makes the word unknown and is
    // skipped as a whole, nested parentheses and quotes of a $( ) included.
    void expand(Word& word) {
        if (m_text[m_at] == '`') {
            auto close = m_text.find('`', m_at + 1);
            m_at = close == std::string_view::npos ? m_text.size() : close + 1;
            word.known = false;
            return;
        }
        ++m_at;
        std::string name;
        if (m_at < m_text.size() && m_text[m_at] == '{') {
            auto close = m_text.find('}', m_at);
            if (close == std::string_view::npos) {
                m_at = m_text.size();
                word.known = false;
                return;
            }
            name = std::string(m_text.substr(m_at + 1, close - m_at - 1));
            m_at = close + 1;
            if (name.empty() || !nameStart(name[0]) || !std::all_of(name.begin(), name.end(), nameChar))
                name.clear();
        } else if (m_at < m_text.size() && m_text[m_at] == '(') {
            int depth = 0;
            for (; m_at < m_text.size(); ++m_at) {
                char c = m_text[m_at];
                if (c == '\\') {
                    ++m_at;
                } else if (c == '\'') {
                    m_at = std::min(m_text.find('\'', m_at + 1), m_text.size() - 1);
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')' && --depth == 0) {
                    ++m_at;
                    break;
                }
            }
        } else if (m_at < m_text.size() && nameStart(m_text[m_at])) {
            std::size_t end = m_at;
            while (end < m_text.size() && nameChar(m_text[end]))
                ++end;
            name = std::string(m_text.substr(m_at, end - m_at));
            m_at = end;
        } else if (m_at < m_text.size()) {
            // $1, $@, $$ and the like.
            ++m_at;
        }
        auto value = name.empty() ? m_values.end() : m_values.find(name);
        if (value == m_values.end())
            word.known = false;
        else
            word.text += value->second;
    }

    std::string_view m_text;
    const std::unordered_map<std::string, std::string>& m_values;
    std::size_t m_at = 0;
};

// Words after which the next one starts a command.
bool leadsCommand(const Words::Word& word) {
    static constexpr std::array<std::string_view, 11> keywords{"then",  "else", "elif", "do", "if",  "while",
                                                               "until", "!",    "{",    "}",  "time"};
    return word.separator ||
           (word.plain && std::find(keywords.begin(), keywords.end(), word.text) != keywords.end());
}

} // namespace

std::optional<Shebang> shebang(std::string_view text) {
    if (!text.starts_with("#!"))
        return std::nullopt;
    auto line = text::trimmed(text.substr(2, text.find('\n') - 2));
    auto blank = line.find_first_of(" \t");
    Shebang result;
    result.interpreter = std::string(line.substr(0, blank));
    if (blank != std::string_view::npos)
        result.argument = std::string(text::trimmed(line.substr(blank)));
    if (result.interpreter.empty())
        return std::nullopt;
    return result;
}

std::vector<std::string> scriptPrograms(std::string_view script) {
    std::unordered_map<std::string, std::string> values;
    Words words(script, values);
    std::vector<std::string> programs;
    auto add = [&](const Words::Word& word) {
        if (word.known && word.text.starts_with('/') &&
            std::find(programs.begin(), programs.end(), word.text) == programs.end())
            programs.push_back(word.text);
    };
    // Where the reader stands in the current command: at its start, among its leading assignments, in
    // its words, or right after "exec" (with its options).
    enum class At { start, assignments, words, exec } at = At::start;
    // The assignments before the command's name: they hold for the script only when no name follows.
    std::vector<std::pair<std::string, std::optional<std::string>>> pending;
    auto settle = [&] {
        for (auto& [name, value] : pending) {
            if (value)
                values[name] = std::move(*value);
            else
                values.erase(name);
        }
        pending.clear();
    };
    bool skipOption = false;
    while (auto word = words.next()) {
        if (word->separator) {
            settle();
            at = At::start;
            continue;
        }
        switch (at) {
        case At::start:
        case At::assignments:
            if (!word->assigns.empty()) {
                pending.emplace_back(word->assigns, word->known ? std::optional(word->text) : std::nullopt);
                at = At::assignments;
            } else if (word->plain && (word->text == "export" || word->text == "readonly" ||
                                       word->text == "local" || word->text == "declare")) {
                // Their assignments hold for the script too.
                at = At::assignments;
            } else if (word->plain && word->text == "exec" && pending.empty()) {
                at = At::exec;
            } else if (at == At::start && leadsCommand(*word)) {
                // A reserved word: the command is still to come.
            } else {
                add(*word);
                pending.clear();
                at = At::words;
            }
            break;
        case At::exec:
            if (skipOption) {
                skipOption = false;
            } else if (word->plain && word->text.starts_with('-')) {
                skipOption = word->text == "-a";
            } else {
                add(*word);
                at = At::words;
            }
            break;
        case At::words:
            break;
        }
    }
    return programs;
}

} // namespace pelmora::linux_
