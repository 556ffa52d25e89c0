#include "app/model/AppModel.h"
#include "core/store/RuleFile.h"
#include "core/text/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace pelmora {

namespace {

// Far above any rule list a person keeps; a larger file is not read into memory at all.
constexpr std::size_t rulesFileLimit = 1 << 20;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Why the file is not one to read; none for a regular file within the limit.
std::error_code unreadable(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return lastError();
    if (S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(status.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    if (static_cast<std::uint64_t>(status.st_size) > rulesFileLimit)
        return std::make_error_code(std::errc::file_too_large);
    return {};
}

// The bytes of a regular file of at most rulesFileLimit bytes; none with the reason otherwise. Opened
// without waiting, so that a pipe cannot hold the main thread.
std::optional<std::string> readRulesFile(const std::filesystem::path& file, std::error_code& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return std::nullopt;
    }
    std::string bytes;
    error = unreadable(fd);
    char buffer[65536];
    while (!error) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error = lastError();
            continue;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // It grew since it was measured.
        if (bytes.size() > rulesFileLimit)
            error = std::make_error_code(std::errc::file_too_large);
    }
    ::close(fd);
    if (error)
        return std::nullopt;
    return bytes;
}

} // namespace

void AppModel::addRule(Rule rule) {
    auto id = rule.id;
    auto rules = m_rules;
    rules.push_back(std::move(rule));
    setRules(std::move(rules));
    setSelectedRule(id);
    setSection(AppSection::rules);
}

void AppModel::deleteRules(const std::set<Uuid>& ids) {
    if (m_selectedRule && ids.contains(*m_selectedRule))
        setSelectedRule(std::nullopt);
    auto rules = m_rules;
    std::erase_if(rules, [&](const Rule& rule) { return ids.contains(rule.id); });
    setRules(std::move(rules));
}

void AppModel::updateRule(const Rule& rule) {
    auto rules = m_rules;
    auto found = std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == rule.id; });
    if (found == rules.end())
        return;
    *found = rule;
    setRules(std::move(rules));
}

void AppModel::importRules(const std::filesystem::path& file) {
    std::string name(text::lastPathComponent(file.string()));
    std::error_code error;
    std::optional<std::vector<Rule>> incoming;
    if (auto bytes = readRulesFile(file, error)) {
        try {
            incoming = RuleFile::decode(*bytes);
        } catch (const json::Error&) {
        }
    }
    if (!incoming) {
        setImportMessage(name + " is not a Pelmora rules file.");
        return;
    }

    auto before = m_rules.size();
    setRules(RuleFile::merge(*incoming, m_rules));
    auto added = m_rules.size() - before;
    setSection(AppSection::rules);
    if (added > 0)
        setSelectedRule(m_rules.back().id);
    if (added == 0)
        setImportMessage("Every rule in " + name + " is already in Pelmora.");
    else if (added == 1)
        setImportMessage("Added 1 rule from " + name +
                         ". It starts in Log Only, so it only writes what it would do to Activity.");
    else
        setImportMessage("Added " + std::to_string(added) + " rules from " + name +
                         ". They start in Log Only, so they only write what they would do to Activity.");
}

void AppModel::restoreFromICloud() {
    auto file = iCloudBackupURL();
    if (!file)
        return;
    std::error_code error;
    auto bytes = readRulesFile(*file, error);
    if (!bytes) {
        setBackupError("Could not restore: " + error.message());
        return;
    }
    std::vector<Rule> rules;
    try {
        rules = RuleFile::decode(*bytes);
    } catch (const json::Error& e) {
        setBackupError("Could not restore: " + e.localizedDescription());
        return;
    }
    setSelectedRule(std::nullopt);
    setRules(std::move(rules));
    setBackupError(std::nullopt);
}

} // namespace pelmora
