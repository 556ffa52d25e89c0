#include "core/projects/ParkedCommand.h"

namespace pelmora {

ParkedCommand ParkedCommand::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    ParkedCommand command;
    command.executable = object.required<std::string>("executable");
    command.args = object.required<std::vector<std::string>>("args");
    command.env = object.required<std::vector<std::string>>("env");
    command.cwd = object.required<std::string>("cwd");
    return command;
}

json::Value ParkedCommand::toJson() const {
    json::ObjectWriter out;
    out.set("executable", executable).set("args", args).set("env", env).set("cwd", cwd);
    return out.take();
}

} // namespace pelmora
