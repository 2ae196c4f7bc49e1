// The objects a whole file no longer uses, dropped from it before it is written.
#include "core/post.h"
#include "core/save.h"

void DropUnusedObjects(std::vector<uint8_t>& bytes, const std::string& password, int pages) {
  post::Splice kept;
  if (!post::ReachableObjects(bytes, kept)) return;
  // The smaller file is read where it stands in the plan, and made only once it opens with every page.
  if (PageCountOf(kept, bytes, password.empty() ? nullptr : password.c_str()) == pages)
    post::MakeSpliced(bytes, kept);
}
