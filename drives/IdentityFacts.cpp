#include "drives/IdentityFacts.h"

namespace df {

void IdentityFacts::GetAdapterInfo() {}
void IdentityFacts::ReadUSBDescriptors() {}
void IdentityFacts::GetHiddenAreas() {}

}  // namespace df
