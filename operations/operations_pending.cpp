// Document operations the shell calls; filled in as each operation is built.
#include "operations/operations.h"

void ProtectDoc() {}
void CompressDoc() {}
void BmAdd() {}
void BmRename() {}
void BmDelete() {}
