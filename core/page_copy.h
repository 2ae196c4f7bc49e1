// Copying pages from one document into another so that the copies stand on their own: every route
// that imports pages goes through here. PDFium's page import leaves what a copied page reaches through
// /Parent, /Prev or /First in the source document (the field above a widget, the markup a pop-up
// belongs to), so that the copy would point into a document closed soon after. A source whose pages
// reach such entries, or hold form fields, is readied first (core/page_copy_raw.h); the document the
// copies go into must then be settled before it is shown or saved, which joins the copied fields to
// its form. Where one of the two forms asks viewers to draw its fields anew (/NeedAppearances) and the
// other does not, the fields of the one that asks are drawn as PDFium draws them (those of a source as
// it is readied, the document's own as it is settled), and the request goes: every page keeps its look.
// The outline, named destinations and links of the copied pages go along with them (core/page_nav.h),
// so do the structure elements of a tagged source (core/copy_tags.h), their layers (core/copy_layers.h),
// and their labels, where the caller keeps a trail of the copies (core/page_labels.h); when the whole document
// is copied, its attached files go too (core/copy_attachments.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/page_labels.h"

class PageSource {
 public:
  PageSource() = default;
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;
  ~PageSource();

  // Readies the document to copy pages from, opened with `password`, which must stay open while this
  // source is used; false when it cannot be saved and read again for copying, or holds parts encrypted
  // apart that cannot be decrypted (SavePlain). With `whole`, all its pages are to be copied, and its
  // attached files go along.
  bool Ready(FPDF_DOCUMENT src, const std::string& password, bool whole = false);
  // Imports the pages (all when empty), in the given order, into dest before index `at` (at < 0: at the
  // end); sets `unsettled` when dest must be settled afterwards, and notes the copies in `labels` when
  // given. True when the import succeeded.
  bool CopyTo(FPDF_DOCUMENT dest, const std::vector<int>& pages, int at, bool& unsettled,
              LabelTrail* labels = nullptr) const;
  // The page count of the readied document; 0 before Ready succeeded.
  int PageCount() const { return from_ ? FPDF_GetPageCount(from_) : 0; }
  // The source's file kept objects in object streams: files of its pages keep them too.
  bool objectStreams = false;
  // The version the readied document declares (post::DeclaredVersion), which files of its pages declare too.
  int version = 0;

 private:
  FPDF_DOCUMENT from_ = nullptr;   // the document the import reads: the source or its readied copy
  FPDF_DOCUMENT copy_ = nullptr;   // the readied copy, when the source needed one
  std::vector<uint8_t> copyBytes_;  // the readied copy's file image
  std::vector<PageLabel> labels_;   // the source's page labels; empty when it has none
};

// Readies src and imports its pages (see PageSource), with its attached files when they are all of them
// (`pages` empty). `version`, when given, is raised to the version src
// declares.
bool CopyPages(FPDF_DOCUMENT dest, FPDF_DOCUMENT src, const std::string& password, const std::vector<int>& pages,
               int at, bool& unsettled, LabelTrail* labels = nullptr, int* version = nullptr);

// The settling functions below settle the copies when `copies` (the `unsettled` of the copies) and give
// the pages their labels when `labels` is given and matters; with neither they leave the document alone.

// Settles a file image saved by PDFium without encryption; false when it cannot be read or written again.
bool SettleCopiedBytes(std::vector<uint8_t>& bytes, const LabelTrail* labels = nullptr, bool copies = true);
// Settles a document of no tab: saved, settled and loaded again, it replaces doc (which is closed), and
// `bytes` receives the file image it is loaded from, which must live as long as it. A `version` (that of
// post::HeaderVersion) other than the 1.7 PDFium gives a new document is declared by that image, which is
// then made whether or not anything is settled, so that every file saved of the document declares it.
// False leaves doc as it was.
bool SettleCopiedDoc(FPDF_DOCUMENT& doc, std::vector<uint8_t>& bytes, const LabelTrail* labels = nullptr,
                     bool copies = true, int version = 0);
// Settles the current tab's document through the rewrite road (RewriteDoc, no undo snapshot), which
// reports its failure; the document then stays as it was.
bool SettleCopiedTab(const LabelTrail* labels = nullptr, bool copies = true);
// After pages left the current tab's document: what pointed only to them goes (SettleNavigation, and what
// a tagged file's structure tree holds on them, DropGonePagesFromStructTree), and
// the pages that stay keep their labels (`labels`, when given), through the rewrite road (no undo
// snapshot) when anything changes. False when that rewrite failed, which has said why; the document then
// stays as it was.
bool SettleNavigationTab(const LabelTrail* labels = nullptr);
