// The PDF viewer behind the preview, on Qt PDF: the PDF view plugin.
#include "platform/pdfview/PdfViewPlugin.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>
#include <QWidget>

QWidget* PdfViewPlugin::createView(const QString& path, QWidget* parent)
{
    // The document goes before the view that shows it: the view still hears
    // of it closing.
    auto* holder = new QWidget(parent);
    auto* document = new QPdfDocument(holder);
    if (document->load(path) != QPdfDocument::Error::None || document->pageCount() <= 0) {
        delete holder;
        return nullptr;
    }
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QPdfView(holder);
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    layout->addWidget(view);
    return holder;
}
