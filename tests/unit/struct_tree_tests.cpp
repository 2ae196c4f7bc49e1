// A save takes the annotations the program removed out of a tagged file's structure tree: their object
// references, the elements left empty, their parent tree and ID tree entries; the rest stays as it was.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "core/struct_tree.h"
#include "tests/unit/post_fixtures.h"
#include "tests/unit/struct_outline.h"

namespace {

// Objects 2-9 of every case: a page listing a live note (5) and a square marked removed that it still lists (9);
// a note (6) and its pop-up (7) taken off the page and marked; a form (8).
std::vector<std::string> Document(const std::string& tree, const std::vector<std::string>& treeObjects) {
  const std::string removed = std::string(" /") + kRemovedAnnotKey + " ()";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot " + tree + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 9 0 R] >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /T (Live) /StructParent 1 >>",
      "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /T (Gone) /StructParent 2" + removed + " >>",
      "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent 6 0 R /StructParent 3" + removed + " >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /T (Listed) /StructParent 4" + removed + " >>",
  };
  objs.insert(objs.end(), treeObjects.begin(), treeObjects.end());
  return objs;
}

TEST(StructTree, RemovedAnnotationsLeaveTheTree) {
  const struct Case {
    const char* what;
    std::string tree;                      // the catalogue's /StructTreeRoot
    std::vector<std::string> treeObjects;  // objects 10 onwards
    std::string before, after;             // StructOutline
  } cases[] = {
      {"an element keeps its other kids; object references to a form and to a listed annotation stay",
       "10 0 R",
       {"<< /Type /StructTreeRoot /K 11 0 R /ParentTree 12 0 R >>",
        "<< /S /Document /K [13 0 R 14 0 R] >>",
        "<< /Nums [0 [13 0 R] 1 14 0 R 2 13 0 R 3 13 0 R 4 14 0 R] >>",
        "<< /S /P /K [0 << /Type /OBJR /Obj 6 0 R >> << /Type /OBJR /Obj 8 0 R >> << /Type /OBJR /Obj 7 0 R >>] >>",
        "<< /S /Annot /K [<< /Type /OBJR /Obj 5 0 R >> << /Type /OBJR /Obj 9 0 R >>] >>"},
       "Document(P(0 Gone Form (Gone)) Annot(Live Listed)) | 0:[P(0 Gone Form (Gone))] 1:Annot(Live Listed) "
       "2:P(0 Gone Form (Gone)) 3:P(0 Gone Form (Gone)) 4:Annot(Live Listed) | ids",
       "Document(P(0 Form) Annot(Live Listed)) | 0:[P(0 Form)] 1:Annot(Live Listed) 4:Annot(Live Listed) | ids"},
      {"an element left empty goes from its parent, the parent tree and the ID tree; an object reference of its own",
       "10 0 R",
       {"<< /Type /StructTreeRoot /K [11 0 R 12 0 R] /ParentTree << /Nums [1 12 0 R 2 11 0 R 3 11 0 R] >> "
        "/IDTree << /Kids [13 0 R] >> >>",
        "<< /S /Annot /ID (gone) /K [14 0 R << /Type /OBJR /Obj 7 0 R >>] >>",
        "<< /S /Annot /ID (live) /K << /Type /OBJR /Obj 5 0 R >> >>",
        "<< /Limits [(gone) (live)] /Names [(gone) 11 0 R (live) 12 0 R] >>",
        "<< /Type /OBJR /Obj 6 0 R >>"},
       "Annot(Gone (Gone)) Annot(Live) | 1:Annot(Live) 2:Annot(Gone (Gone)) 3:Annot(Gone (Gone)) "
       "| ids gone:Annot(Gone (Gone)) live:Annot(Live)",
       "Annot(Live) | 1:Annot(Live) | ids live:Annot(Live)"},
      {"elements in place, kids in an array of their own, a parent tree three levels deep",
       "10 0 R",
       {"<< /Type /StructTreeRoot /K 11 0 R /ParentTree 12 0 R >>",
        "<< /S /Document /K 15 0 R >>",
        "<< /Kids [13 0 R] >>",
        "<< /Kids [14 0 R] >>",
        "<< /Limits [0 4] /Nums 16 0 R >>",
        "[<< /S /Note /K << /Type /OBJR /Obj 6 0 R >> >> << /S /Sect /K [<< /S /Link /K [1 << /Type /OBJR /Obj 7 0 R "
        ">>] >>] >> 0]",
        "[0 [11 0 R] 2 11 0 R 3 11 0 R 4 11 0 R]"},
       "Document(Note(Gone) Sect(Link(1 (Gone))) 0) | 0:[Document(Note(Gone) Sect(Link(1 (Gone))) 0)] "
       "2:Document(Note(Gone) Sect(Link(1 (Gone))) 0) 3:Document(Note(Gone) Sect(Link(1 (Gone))) 0) "
       "4:Document(Note(Gone) Sect(Link(1 (Gone))) 0) | ids",
       "Document(Sect(Link(1)) 0) | 0:[Document(Sect(Link(1)) 0)] 4:Document(Sect(Link(1)) 0) | ids"},
      {"a tree in the catalogue left with nothing",
       "<< /Type /StructTreeRoot /K << /S /Annot /K [<< /Type /OBJR /Obj 6 0 R >> << /Type /OBJR /Obj 7 0 R >>] >> "
       "/ParentTree << /Nums [2 10 0 R 3 10 0 R] >> >>",
       {"<< /S /Span /K 0 >>"},
       "Annot(Gone (Gone)) | 2:Span(0) 3:Span(0) | ids",
       " | | ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = posttest::Simple(Document(c.tree, c.treeObjects));
    ASSERT_EQ(StructOutline(file), c.before);
    ASSERT_TRUE(UnlinkRemovedAnnots(file));
    EXPECT_EQ(StructOutline(file), c.after);
    const std::string mark = std::string("/") + kRemovedAnnotKey;
    EXPECT_EQ(std::search(file.begin(), file.end(), mark.begin(), mark.end()), file.end());
  }
}

// A deleted page is left null (4): what the tree holds on it goes, by the page of the kid or of its element
// (a parent tree array keeps its places, null where an element left),
// and an object reference without a page by its annotation's /P. Page 3 lists a note (5); the note of the
// deleted page (6) is still an object.
TEST(StructTree, WhatLayOnADeletedPageLeavesTheTree) {
  const struct Case {
    const char* what;
    std::vector<std::string> treeObjects;  // objects 7 onwards; 7 is the tree's root
    std::string before, after;             // StructOutline
  } cases[] = {
      {"elements of each page, one across both, the notes of each, the parent tree and the ID tree",
       {"<< /Type /StructTreeRoot /K 8 0 R /ParentTree << /Nums [0 [9 0 R 11 0 R] 1 [10 0 R 11 0 R] 2 12 0 R "
        "3 13 0 R] >> /IDTree << /Names [(one) 9 0 R (two) 10 0 R] >> >>",
        "<< /S /Document /K [9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >>",
        "<< /S /P /ID (one) /Pg 3 0 R /K 0 >>",
        "<< /S /P /ID (two) /Pg 4 0 R /K [0 << /Type /MCR /Pg 4 0 R /MCID 2 >>] >>",
        "<< /S /Span /Pg 3 0 R /K [1 << /Type /MCR /Pg 4 0 R /MCID 1 >>] >>",
        "<< /S /Annot /K << /Type /OBJR /Obj 5 0 R /Pg 3 0 R >> >>",
        "<< /S /Annot /Pg 4 0 R /K << /Type /OBJR /Obj 6 0 R >> >>"},
       "Document(P(0) P(0 ?()) Span(1 ?()) Annot(Live) Annot(Gone)) | 0:[P(0) Span(1 ?())] "
       "1:[P(0 ?()) Span(1 ?())] 2:Annot(Live) 3:Annot(Gone) | ids one:P(0) two:P(0 ?())",
       "Document(P(0) Span(1) Annot(Live)) | 0:[P(0) Span(1)] 1:[null Span(1)] 2:Annot(Live) | ids one:P(0)"},
      {"an object reference without a page; an element of the deleted page that holds nothing stays",
       {"<< /Type /StructTreeRoot /K [8 0 R 9 0 R 10 0 R] /ParentTree << /Nums [2 8 0 R 3 9 0 R] >> >>",
        "<< /S /Annot /K << /Type /OBJR /Obj 5 0 R >> >>",
        "<< /S /Annot /K << /Type /OBJR /Obj 6 0 R >> >>",
        "<< /S /Figure /Pg 4 0 R /Alt (kept) >>"},
       "Annot(Live) Annot(Gone) Figure() | 2:Annot(Live) 3:Annot(Gone) | ids",
       "Annot(Live) Figure() | 2:Annot(Live) | ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] /StructParents 0 >>",
        "null",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /T (Live) /P 3 0 R /StructParent 2 >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /T (Gone) /P 4 0 R /StructParent 3 >>",
    };
    objs.insert(objs.end(), c.treeObjects.begin(), c.treeObjects.end());
    const std::vector<uint8_t> file = posttest::Simple(objs);
    ASSERT_EQ(StructOutline(file), c.before);
    post::RawPdf raw = posttest::Loaded(file);
    ObjectValues values = ValuesOf(raw);
    ASSERT_TRUE(DropGonePagesFromStructTree(values, raw.root));
    ApplyEdits(raw, values);
    std::vector<uint8_t> out;
    ASSERT_TRUE(raw.Write(out, nullptr));
    EXPECT_EQ(StructOutline(out), c.after);
    EXPECT_EQ(posttest::S(out).find("(Gone)"), std::string::npos);
  }
}

// A tree with nothing on a gone page is left as it was.
TEST(StructTree, ATreeOfLivePagesStaysAsItWas) {
  post::RawPdf raw = posttest::Loaded(posttest::Simple(
      {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << /K << /S /P /Pg 3 0 R /K 0 >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
  ObjectValues values = ValuesOf(raw);
  EXPECT_FALSE(DropGonePagesFromStructTree(values, raw.root));
  EXPECT_TRUE(values.edited.empty());
}

// A file without marks is left byte for byte.
TEST(StructTree, AFileWithoutMarksStaysAsItWas) {
  const std::vector<uint8_t> file = posttest::Simple(posttest::kThreePages);
  std::vector<uint8_t> copy = file;
  EXPECT_TRUE(UnlinkRemovedAnnots(copy));
  EXPECT_EQ(copy, file);
}

}  // namespace
