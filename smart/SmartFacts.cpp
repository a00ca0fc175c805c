#include "smart/SmartFacts.h"

namespace df {

void SmartFacts::ResetSmartData() {}
void SmartFacts::GetSMART(bool) {}
void SmartFacts::EvaluateSMART() {}

}  // namespace df
