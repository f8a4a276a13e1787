#pragma once

#include "chat/socketchat/TavoMessage.h"

#include "platform/ui/ViewController.h"

// The web-socket chat's viewers of one message, pushed from the chat: the
// whole text, a photo or video's picture, and a location's map with its
// address.
class TavoDisplayTextViewController : public plat::ViewController {
    Q_OBJECT
public:
    explicit TavoDisplayTextViewController(TavoMessagePtr message) : message_(std::move(message)) {}
    TavoMessagePtr message() const { return message_; }

protected:
    void viewDidLoad() override;

private:
    TavoMessagePtr message_;
};

class TavoDisplayMediaViewController : public plat::ViewController {
    Q_OBJECT
public:
    explicit TavoDisplayMediaViewController(TavoMessagePtr message) : message_(std::move(message)) {}
    TavoMessagePtr message() const { return message_; }

protected:
    void viewDidLoad() override;

private:
    TavoMessagePtr message_;
};

class TavoDisplayLocationViewController : public plat::ViewController {
    Q_OBJECT
public:
    explicit TavoDisplayLocationViewController(TavoMessagePtr message) : message_(std::move(message)) {}
    TavoMessagePtr message() const { return message_; }

protected:
    void viewDidLoad() override;

private:
    TavoMessagePtr message_;
};
