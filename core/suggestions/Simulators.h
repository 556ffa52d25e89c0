#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Booted iOS Simulator devices: found by the arguments of their launchd_sim process, named by their
// device records. The records are the Simulator's; only their place and their "name" are relied on.
namespace pelmora::Simulators {

// The Simulator app's bundle identifier.
inline constexpr std::string_view bundleID = "com.apple.iphonesimulator";

// The device UDID, as written, of the first argument holding ".../CoreSimulator/Devices/<UDID>".
std::optional<std::string> device(const std::vector<std::string>& args);

// The "name" text of the device's record below the home folder, in XML or binary property-list form;
// none when the record cannot be read or names nothing.
std::optional<std::string> name(const std::string& device, const std::filesystem::path& home);

// The "name" text of the bytes of a device record; none when they are malformed or name nothing.
std::optional<std::string> nameInRecord(const std::string& record);

} // namespace pelmora::Simulators
