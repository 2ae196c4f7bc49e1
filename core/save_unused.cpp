// The objects a whole file no longer uses, dropped from it before it is written.
#include "core/post.h"
#include "core/save.h"

void DropUnusedObjects(std::vector<uint8_t>& bytes, const std::string& password, int pages) {
  std::vector<uint8_t> kept = bytes;
  if (!post::KeepReachableObjects(kept)) return;
  if (PageCountOf(kept, password.empty() ? nullptr : password.c_str()) == pages) bytes.swap(kept);
}
