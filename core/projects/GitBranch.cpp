#include "core/projects/GitBranch.h"

#include "core/io/Files.h"
#include "core/text/Split.h"
#include "core/text/Text.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace pelmora::GitBranch {

namespace {

namespace fs = std::filesystem;

// The file's text; none when it is missing, unreadable, not a regular file (a FIFO would block), larger
// than any git keeps, or not UTF-8.
std::optional<std::string> readText(const fs::path& file) {
    auto text = io::readFile(file.native());
    if (!text || !utf8::isValid(*text))
        return std::nullopt;
    return text;
}

std::optional<fs::path> gitFolder(const fs::path& root) {
    auto entry = root / ".git";
    std::error_code error;
    if (fs::is_directory(entry, error))
        return entry;
    auto content = readText(entry);
    if (!content)
        return std::nullopt;
    constexpr std::string_view prefix = "gitdir: ";
    for (auto line : text::split(*content, '\n')) {
        if (line.starts_with(prefix)) {
            auto dir = line.substr(prefix.size());
            return dir.starts_with('/') ? fs::path(dir) : root / dir;
        }
    }
    return std::nullopt;
}

fs::path commonFolder(const fs::path& gitDir) {
    auto content = readText(gitDir / "commondir");
    auto dir = content ? text::trimmed(*content) : std::string_view{};
    if (dir.empty())
        return gitDir;
    if (dir.starts_with('/'))
        return fs::path(dir);
    return (gitDir / dir).lexically_normal();
}

// A repository where no commit was made yet: no branch has a loose ref and there is no packed-refs
// file at all. Its checked-out branch is unborn, not deleted.
bool hasNoBranches(const fs::path& common) {
    std::error_code error;
    if (fs::symlink_status(common / "packed-refs", error).type() != fs::file_type::not_found)
        return false;
    for (fs::recursive_directory_iterator it(common / "refs/heads", error), end; !error && it != end;
         it.increment(error))
        if (!it->is_directory(error))
            return false;
    return true;
}

} // namespace

BranchState read(const std::string& root) {
    auto gitDir = gitFolder(root);
    if (!gitDir)
        return {};
    auto head = readText(*gitDir / "HEAD");
    if (!head)
        return {};
    auto target = text::trimmed(*head);
    constexpr std::string_view refPrefix = "ref: ", branchPrefix = "ref: refs/heads/";
    if (!target.starts_with(branchPrefix))
        return {};
    std::string ref(target.substr(refPrefix.size()));
    BranchState state;
    state.branch = std::string(target.substr(branchPrefix.size()));

    auto common = commonFolder(*gitDir);
    std::error_code error;
    if (fs::exists(common / ref, error) || hasNoBranches(common))
        return state;
    std::string packed = readText(common / "packed-refs").value_or("");
    std::string packedRef = " " + ref;
    auto packedLines = text::split(packed, '\n');
    state.deleted = std::none_of(packedLines.begin(), packedLines.end(),
                                 [&](std::string_view line) { return line.ends_with(packedRef); });
    return state;
}

bool remoteGone(const platform::Commands& commands, const std::string& root, const std::string& branch) {
    auto output = commands.run(
        "/usr/bin/git", {"-C", root, "for-each-ref", "--format=%(upstream:track)", "refs/heads/" + branch});
    return output && output->find("[gone]") != std::string::npos;
}

} // namespace pelmora::GitBranch
