#pragma once

#include "core/projects/ProjectGroup.h"
#include "core/rules/World.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Turns the processes of one world into projects. Pure: no files, no tools, no clock.
namespace pelmora::Projects {

// Names of processes that are never listed themselves, lower case.
const std::set<std::string>& shells();
// Names of editors, lower case: neither they nor anything run from them is listed.
const std::set<std::string>& editors();

// The projects of the world, largest total footprint of listed rows first (equal ones by root). Only
// processes the world's protection lets through count, never shells, editors or what runs under an
// editor; agent sessions and processes that are or descend from a pid in `launchd` (those of the user's
// services) are only counted. A project with nothing listed yields no group.
std::vector<ProjectGroup> groups(const World& world, const std::set<std::int32_t>& launchd);

// The tops of the process trees of these rows, in their order: the rows whose ancestors, walked
// through the world's rows, include none of these rows. Processes in between that are not among them,
// such as the shell a package runner starts a server with, do not make a second top.
std::vector<ProcRow> roots(const std::vector<ProcRow>& rows, const World& world);

} // namespace pelmora::Projects
