#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

// Process-wide picker state: the recipient picker and the screens that send
// or forward a message hand the picked recipients over through it. It holds
// no logic. Lists are shared, not copied; a null pointer is "no list yet".
class Global {
public:
    static Global& shareInstance();

    std::shared_ptr<QStringList> idArray;   // ids of the picked recipients
    std::shared_ptr<QStringList> NameArray; // their names, in the same order
    bool BoolTotal = false;                 // the picker's select-all is on
    bool CCCCCAAAA = false;                 // read by the picker's rows
    QString creatView;                      // "yes" once the family-numbers editor went back
    std::shared_ptr<QVariantList> messageList;
    std::shared_ptr<QVariantList> messageList1;
    std::shared_ptr<QVariantList> subscribe;

private:
    Global() = default;
};
