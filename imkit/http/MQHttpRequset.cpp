/*
 * Ends a request record; the cancelled mark outlives dispose(), so a late result or a waiting
 * retry still sees it.
 */
#include "imkit/http/MQHttpRequset.h"

void MQHttpRequset::cancel()
{
    cancelled = true;
    if (realManager) {
        realManager->cancel();
        realManager.reset();
    }
    dispose();
}

void MQHttpRequset::dispose()
{
    url.clear();
    progressBlock = nullptr;
    fileToUpload.clear();
    filename.clear();
    realManager.reset();
}
