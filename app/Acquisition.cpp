#include "app/clsDiskFacts.h"

bool clsDiskFacts::GetDiskFacts() { return false; }
