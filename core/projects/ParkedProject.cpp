#include "core/projects/ParkedProject.h"

namespace pelmora {

ParkedProject ParkedProject::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    ParkedProject project;
    project.root = object.required<std::string>("root");
    project.date = object.required<Date>("date");
    project.commands = object.required<std::vector<ParkedCommand>>("commands");
    project.containers = object.required<std::vector<std::string>>("containers");
    return project;
}

json::Value ParkedProject::toJson() const {
    json::ObjectWriter out;
    out.set("root", root).set("date", date).set("commands", commands).set("containers", containers);
    return out.take();
}

} // namespace pelmora
