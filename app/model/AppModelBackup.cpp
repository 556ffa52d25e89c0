#include "app/model/AppModel.h"

namespace pelmora {

// There is no backup folder yet: the rules live in the store only.
void AppModel::backUpRules() {}

} // namespace pelmora
