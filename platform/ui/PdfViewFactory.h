#pragma once

// The seam between the preview and the PDF viewer. Qt PDF (its own copy of
// a PDF engine, megabytes of code) lives in a plugin that the first PDF
// preview loads, so a process that shows no PDF never maps it and one
// without it still starts. Nothing here may call into the platform library:
// the plugin links Qt only.

#include <QString>
#include <QtPlugin>

class QWidget;

namespace plat {

// The plugin's root object.
class PdfViewFactory {
public:
    virtual ~PdfViewFactory() = default;
    // A child of `parent` showing the pages of the document at `path`, one
    // under the other and as wide as the view; null (making nothing) when the
    // file is not a PDF with at least one page.
    virtual QWidget* createView(const QString& path, QWidget* parent) = 0;
};

} // namespace plat

#define VZ_PDF_VIEW_IID "vari_zidu.platform.PdfViewFactory/1"
Q_DECLARE_INTERFACE(plat::PdfViewFactory, VZ_PDF_VIEW_IID)
