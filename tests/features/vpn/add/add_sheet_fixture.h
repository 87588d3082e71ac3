#pragma once

// The add sheet over the real stores in a temporary data file, with a presenter and a clipboard
// that the test answers.

#include "features/configs/configs_bench.h"
#include "features/vpn/add/add_sheet_state.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix::test {

class ScriptedPresenter final : public AddPresenter {
public:
    QCoro::Task<std::optional<QString>> promptName(QString initial) override {
        prompts.push_back(initial);
        std::optional<QString> answer = nameAnswers.empty() ? std::nullopt : nameAnswers.front();
        if (!nameAnswers.empty()) nameAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<void> askCredentials(QString link) override {
        credentials.push_back(link);
        co_return;
    }
    void snack(QString key, QString text) override { snacks.push_back(key + QStringLiteral(": ") + text); }
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return picked; }

    std::deque<std::optional<QString>> nameAnswers;
    std::optional<QString> picked;
    QStringList prompts;
    QStringList credentials;
    QStringList snacks;
};

class ScriptedClipboard final : public AddClipboard {
public:
    std::optional<QString> text() override {
        ++textReads;
        return text_;
    }
    QByteArray image() override { return image_; }
    bool secret() override { return secret_; }
    std::optional<QString> text_;
    QByteArray image_;
    bool secret_ = false;
    int textReads = 0;
};

class SheetBench : public ConfigsBench {
protected:
    void TearDown() override {
        sheet.reset();
        ConfigsBench::TearDown();
    }

    AddSheetParts parts() {
        AddSheetParts p;
        p.imported = imported;
        p.subscriptions = subs;
        auto c = controller;
        p.addSubscriptionLive =
            liveAdd ? liveAdd
                    : std::function<QCoro::Task<void>(QString, QString, bool, std::function<void()>)>(
                          [c](QString name, QString url, bool adopt, std::function<void()> listed) {
                              return c->addSubscriptionLive(name, url, adopt, listed);
                          });
        p.refreshGroup = [this](QString id) {
            refreshed.append(id);
            if (refreshWith) refreshWith(id);
        };
        p.strings = [] { return Strings(QLocale(QLocale::English)); };
        p.clipboard = clipboard;
        p.presenter = presenter;
        return p;
    }

    AddSheetState& open(AddSheetOptions options = {}) {
        sheet = std::make_unique<AddSheetState>(parts(), std::move(options));
        sheet->start();
        spin();
        return *sheet;
    }

    // Lets queued steps and off-loop work end.
    void spin() { test::settle(); }
    bool idle() {
        return spinUntil([&] { return sheet && !sheet->busy() && !sheet->detecting(); });
    }
    void type(const QString& text) {
        sheet->setInput(text);
        idle();
    }
    void add() {
        sheet->submit();
        idle();
        spin();
    }
    std::vector<std::string> importedRemarks() const {
        std::vector<std::string> out;
        for (const CustomConfig& c : imported->state()->configs)
            out.push_back(c.remark.toStdString() + (c.groupId.isEmpty() ? "" : " @" + groupName(c.groupId)));
        return out;
    }
    std::string groupName(const QString& id) const {
        for (const ImportGroup& g : imported->state()->groups)
            if (g.id == id) return g.name.toStdString();
        return "?";
    }
    std::vector<std::string> groupNames() const {
        std::vector<std::string> out;
        for (const ImportGroup& g : imported->state()->groups) out.push_back(g.name.toStdString());
        return out;
    }
    QString message() const { return sheet->msgKey().value_or(QString()); }

    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
    std::function<QCoro::Task<void>(QString, QString, bool, std::function<void()>)> liveAdd;
    QStringList refreshed;
    std::function<void(QString)> refreshWith;  // after it is recorded; none: nothing more
    std::unique_ptr<AddSheetState> sheet;
};

}  // namespace harlix::test
