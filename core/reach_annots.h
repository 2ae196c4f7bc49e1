// Annotations and fields as the walk of what pages draw (core/reach.h) and redaction see them: which
// pages list an annotation, whether a page shows it, and which widgets show a field's value.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "core/post.h"

// Annotation objects by number, each with the pages whose /Annots list it.
using AnnotPages = std::map<int, std::vector<int>>;
AnnotPages ListedAnnots(const post::RawPdf& raw, const std::vector<int>& pages);

// The entries of the page's /Annots (an array in place or an object of its own): each element text.
std::vector<std::string> AnnotEntries(const post::RawPdf& raw, int page);
// The field object that holds the value a widget shows (/V on the widget or its nearest /Parent),
// 0 for none. `widget` is the widget's dictionary text, `self` its object number (0 when in place).
int ValueHolder(const post::RawPdf& raw, const std::string& widget, int self);
// The widgets that show the value of field `holder`: its own widget dictionary or the widgets below
// it through /Kids, short of fields that hold a value of their own.
std::vector<int> ValueWidgets(const post::RawPdf& raw, int holder);
// True for a widget annotation dictionary.
bool IsWidgetDict(const std::string& dict);
// True when PDFium draws the annotation on `page` (its object number) on screen or in print: not
// hidden, printed or not NoView, and its /Rect covers some of the page's visible box. Without a
// page, /P stands for it; without either, only the flags and the size of /Rect count.
bool IsShown(const post::RawPdf& raw, const std::string& annot, int page);
// True when a page of `listed` shows annotation object `annot`.
bool ShownOnAny(const post::RawPdf& raw, int annot, const AnnotPages& listed);
