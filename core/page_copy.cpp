// Copying pages between documents through a readied source, and settling what the copies went into.
#include "core/page_copy.h"
#include <algorithm>
#include <fpdf_formfill.h>
#include <fpdf_ppo.h>
#include <fpdf_save.h>
#include "core/copy_tags.h"
#include "core/copy_attachments.h"
#include "core/copy_layers.h"
#include "core/page_copy_raw.h"
#include "core/page_nav.h"
#include "core/post.h"
#include "core/save.h"
#include "core/struct_tree.h"

namespace {

// The version PDFium's header gives a document it did not read.
constexpr int kNewDocumentVersion = 17;

// Gives the widgets on the listed pages (all when empty) of a file image saved without security the
// appearances PDFium's form-fill environment draws as it loads a page whose form asks for them, and
// keeps them in the image; a page PDFium cannot load has nothing drawn. False leaves the image as it was.
bool DrawFields(std::vector<uint8_t>& bytes, std::vector<int> pages) {
  if (bytes.size() > 0x7FFFFFFF) return false;
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  if (!doc) return false;
  FPDF_FORMFILLINFO info{};
  info.version = 1;
  FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(doc, &info);
  if (pages.empty())
    for (int i = 0; i < FPDF_GetPageCount(doc); ++i) pages.push_back(i);
  for (int i : pages) {
    FPDF_PAGE page = form ? FPDF_LoadPage(doc, i) : nullptr;
    if (!page) continue;
    FORM_OnAfterLoadPage(page, form);
    FORM_OnBeforeClosePage(page, form);
    FPDF_ClosePage(page);
  }
  std::vector<uint8_t> out;
  bool ok = form && SaveToMemory(doc, 0, out, bytes.size());
  if (form) FPDFDOC_ExitFormFillEnvironment(form);
  FPDF_CloseDocument(doc);
  if (ok) bytes.swap(out);
  return ok;
}

// A source whose form asks viewers to draw its fields anew has them drawn, so that its pages look the
// same in a document whose form does not ask. False when they cannot be drawn.
bool DrawIfAsked(post::RawPdf& raw, std::vector<uint8_t>& bytes) {
  return !FormAsksForAppearances(raw) || (DrawFields(bytes, {}) && raw.Load(bytes));
}

// Whether settling has anything to do (see page_copy.h).
bool Needed(const LabelTrail* labels, bool copies) { return copies || (labels && labels->Matters()); }

// Settles copies, after drawing the fields of the document's own pages where settling takes its form's
// request for appearances away (OwnPagesToDraw), and the labels of the pages.
bool Settle(post::RawPdf& raw, const LabelTrail* labels, bool copies) {
  if (labels) labels->Apply(raw);
  if (!copies) return true;
  std::vector<int> own = OwnPagesToDraw(raw);
  if (!own.empty()) {
    std::vector<uint8_t> bytes, id = raw.id;
    if (!raw.Write(bytes, nullptr) || !DrawFields(bytes, own) || !raw.Load(bytes)) return false;
    raw.id = id;
  }
  if (!SettleCopies(raw)) return false;
  SettleNavigation(raw);
  SettleTags(raw);
  SettleLayers(raw);
  SettleAttachments(raw);
  return true;
}

}  // namespace

PageSource::~PageSource() {
  if (copy_) FPDF_CloseDocument(copy_);
}

bool PageSource::Ready(FPDF_DOCUMENT src, const std::string& password, bool whole) {
  if (copy_) FPDF_CloseDocument(copy_);
  copy_ = from_ = nullptr;
  std::vector<uint8_t>().swap(copyBytes_);
  labels_.clear();
  std::vector<uint8_t> saved;
  post::RawPdf raw;
  bool carries = false;
  // The copies go into a document without this one's protection: what a crypt filter of its own kept
  // apart is decrypted, and a source with parts that cannot be is refused rather than copied unreadable.
  if (!src || SavePlain(src, password, saved) != SaveResult::Ok || !raw.Load(saved)) return false;
  version = post::DeclaredVersion(raw);
  if (!DrawIfAsked(raw, saved)) return false;
  labels_ = ReadPageLabels(raw, FPDF_GetPageCount(src));
  bool tagged = CarryTags(raw);
  bool navigates = CarryNavigation(raw);
  if (!ReadyCopySource(raw, carries)) return false;
  bool layered = CarryLayers(raw);
  bool attached = whole && CarryAttachments(raw);
  carries = carries || navigates || tagged || layered || attached;
  // PDFium's own import would carry such parts as stored: a protected source is copied from its image.
  bool keptApart = FPDF_GetSecurityHandlerRevision(src) >= 4;
  if (!carries && !keptApart) {
    from_ = src;
    return true;
  }
  if (carries) {
    std::vector<uint8_t>().swap(saved);
    if (!raw.Write(copyBytes_, nullptr)) return false;
  } else {
    copyBytes_.swap(saved);
  }
  if (copyBytes_.size() > 0x7FFFFFFF) return false;
  copy_ = FPDF_LoadMemDocument(copyBytes_.data(), (int)copyBytes_.size(), nullptr);
  if (!copy_ || FPDF_GetPageCount(copy_) != FPDF_GetPageCount(src)) return false;
  from_ = copy_;
  return true;
}

bool PageSource::CopyTo(FPDF_DOCUMENT dest, const std::vector<int>& pages, int at, bool& unsettled,
                        LabelTrail* labels) const {
  if (!from_ || !dest) return false;
  if (at < 0) at = FPDF_GetPageCount(dest);
  // Pages imported before a failure carry stand-ins as well.
  if (copy_) unsettled = true;
  bool ok = pages.empty() ? FPDF_ImportPages(dest, from_, nullptr, at)
                          : FPDF_ImportPagesByIndex(dest, from_, pages.data(), (unsigned long)pages.size(), at);
  if (ok && labels) {
    std::vector<int> copied = pages;
    if (pages.empty())
      for (int i = 0; i < FPDF_GetPageCount(from_); ++i) copied.push_back(i);
    labels->Copied(at, labels_, copied);
  }
  return ok;
}

bool CopyPages(FPDF_DOCUMENT dest, FPDF_DOCUMENT src, const std::string& password, const std::vector<int>& pages,
               int at, bool& unsettled, LabelTrail* labels, int* version) {
  PageSource source;
  if (!source.Ready(src, password, pages.empty()) || !source.CopyTo(dest, pages, at, unsettled, labels)) return false;
  if (version) *version = std::max(*version, source.version);
  return true;
}

bool SettleCopiedBytes(std::vector<uint8_t>& bytes, const LabelTrail* labels, bool copies) {
  if (!Needed(labels, copies)) return true;
  post::RawPdf raw;
  std::vector<uint8_t> out;
  if (!raw.Load(bytes) || !Settle(raw, labels, copies) || !raw.Write(out, nullptr)) return false;
  bytes.swap(out);
  return true;
}

bool SettleCopiedDoc(FPDF_DOCUMENT& doc, std::vector<uint8_t>& bytes, const LabelTrail* labels, bool copies,
                     int version) {
  const bool declare = version && version != kNewDocumentVersion;
  if (!Needed(labels, copies) && !declare) return true;
  std::vector<uint8_t> out;
  if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, out) || !SettleCopiedBytes(out, labels, copies) ||
      out.size() > 0x7FFFFFFF || (declare && !post::SetHeaderVersion(out, version)))
    return false;
  FPDF_DOCUMENT settled = FPDF_LoadMemDocument(out.data(), (int)out.size(), nullptr);
  if (!settled) return false;
  if (FPDF_GetPageCount(settled) != FPDF_GetPageCount(doc)) {
    FPDF_CloseDocument(settled);
    return false;
  }
  FPDF_CloseDocument(doc);
  doc = settled;
  bytes = std::move(out);  // the buffer moves along: the document keeps reading it
  return true;
}

bool SettleCopiedTab(const LabelTrail* labels, bool copies) {
  return !Needed(labels, copies) || RewriteDoc([&](post::RawPdf& raw) { return Settle(raw, labels, copies); }, false);
}

namespace {

// What pointed only to pages that left goes: navigation (SettleNavigation) and what a tagged file's structure
// tree holds on them. The number of objects changed.
int SettleLeftPages(post::RawPdf& raw) {
  int changed = SettleNavigation(raw);
  ObjectValues objs = ValuesOf(raw);
  if (DropGonePagesFromStructTree(objs, raw.root)) {
    changed += (int)objs.edited.size();
    ApplyEdits(raw, objs);
  }
  return changed;
}

}  // namespace

bool SettleNavigationTab(const LabelTrail* labels) {
  if (!Needed(labels, false)) {
    post::RawPdf raw;
    std::vector<uint8_t> saved;
    std::wstring why;
    if (!ReadTabDoc(raw, saved, why) || SettleLeftPages(raw) == 0) return true;
  }
  return RewriteDoc(
      [&](post::RawPdf& r) {
        if (labels) labels->Apply(r);
        return SettleLeftPages(r) >= 0;
      },
      false);
}
