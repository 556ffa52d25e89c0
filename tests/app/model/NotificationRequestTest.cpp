/*
 * Checks that NotificationRequest::make gives every request a fresh identifier, even for identical
 * content, and that the identifier parses as a UUID already in the form Uuid::string() prints.
 */
#include "app/model/platform/NotificationCenter.h"
#include "core/store/Uuid.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(NotificationRequestTest, EachRequestHasItsOwnIdentifier) {
    auto first = NotificationRequest::make("Memory is tight", "Quit Xcode", "suggestions");
    auto second = NotificationRequest::make("Memory is tight", "Quit Xcode", "suggestions");
    EXPECT_NE(first.identifier, second.identifier);
    EXPECT_TRUE(Uuid::parse(first.identifier));
    EXPECT_EQ(first.identifier, Uuid::parse(first.identifier)->string()) << "upper-case form";
}

} // namespace
} // namespace pelmora
