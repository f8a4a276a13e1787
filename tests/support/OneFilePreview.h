#pragma once

#include "platform/ui/PreviewController.h"

#include <QString>
#include <QUrl>

namespace testsupport {

// The preview's data source for one file on disk, as the net disk gives it.
struct OneFilePreview : plat::PreviewControllerDataSource {
    QString path;
    int numberOfPreviewItemsInPreviewController(plat::PreviewController*) override { return 1; }
    QUrl previewItemAtIndex(plat::PreviewController*, int) override { return QUrl::fromLocalFile(path); }
};

} // namespace testsupport
