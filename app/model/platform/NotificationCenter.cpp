/*
 * Builds notification requests, each under a fresh random identifier.
 */
#include "app/model/platform/NotificationCenter.h"

#include "core/store/Uuid.h"

namespace pelmora {

NotificationRequest NotificationRequest::make(std::string title, std::string body,
                                              std::optional<std::string> section) {
    NotificationRequest request;
    // A new UUID on each call, so no request replaces an earlier one.
    request.identifier = Uuid::random().string();
    request.title = std::move(title);
    request.body = std::move(body);
    request.section = std::move(section);
    return request;
}

} // namespace pelmora
