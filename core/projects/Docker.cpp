#include "core/projects/Docker.h"

#include "core/io/Files.h"
#include "core/store/Json.h"
#include "core/text/Split.h"

namespace pelmora::Docker {

namespace {

std::optional<Container> container(std::string_view line) {
    auto value = json::Value::parse(line, nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    auto id = value.find("ID");
    if (id == value.end() || !id->is_string())
        return std::nullopt;
    Container out;
    out.id = id->get<std::string>();
    auto names = value.find("Names");
    out.name = names != value.end() && names->is_string() ? names->get<std::string>() : out.id;
    auto labels = value.find("Labels");
    if (labels != value.end() && labels->is_string()) {
        constexpr std::string_view workingDirLabel = "com.docker.compose.project.working_dir=";
        for (auto label : text::split(labels->get_ref<const std::string&>(), ',')) {
            if (label.starts_with(workingDirLabel)) {
                out.workingDir = std::string(label.substr(workingDirLabel.size()));
                break;
            }
        }
    }
    return out;
}

} // namespace

std::vector<std::string> candidates(const std::string& home) {
    return {"/usr/bin/docker", "/usr/local/bin/docker", home + "/.docker/bin/docker", "/snap/bin/docker"};
}

std::optional<std::string> executable(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates)
        if (io::isExecutableFile(path))
            return path;
    return std::nullopt;
}

std::vector<Container> running(const platform::Commands& commands,
                               const std::vector<std::string>& candidates) {
    auto docker = executable(candidates);
    if (!docker)
        return {};
    auto output = commands.run(*docker, {"ps", "--format", "{{json .}}"});
    return output ? parse(*output) : std::vector<Container>{};
}

std::vector<Container> parse(std::string_view output) {
    std::vector<Container> out;
    for (auto line : text::split(output, '\n'))
        if (auto found = container(line))
            out.push_back(std::move(*found));
    return out;
}

std::vector<Container> containers(const std::vector<Container>& all, const std::string& root) {
    std::vector<Container> out;
    for (const auto& c : all)
        if (c.workingDir && (*c.workingDir == root || c.workingDir->starts_with(root + "/")))
            out.push_back(c);
    return out;
}

bool perform(const platform::Commands& commands, const std::string& verb, const std::vector<std::string>& ids,
             const std::vector<std::string>& candidates) {
    if (ids.empty())
        return true;
    auto docker = executable(candidates);
    if (!docker)
        return false;
    // Ids come from a stored file: after "--" none can pass for an option.
    std::vector<std::string> args{verb, "--"};
    args.insert(args.end(), ids.begin(), ids.end());
    return commands.run(*docker, args).has_value();
}

} // namespace pelmora::Docker
