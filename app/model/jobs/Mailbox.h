#pragma once

#include "app/model/jobs/Guard.h"

namespace pelmora {

// How the model's writers answer the object that asked them: a guard that closes before its object goes.
using Mailbox = jobs::Guard;

} // namespace pelmora
