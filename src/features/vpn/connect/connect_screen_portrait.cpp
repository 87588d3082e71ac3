// The portrait form's part of the connect screen's state: the header, the pager of sub-pages and
// the section strip, kept in step with each rebuild.
#include "features/vpn/connect/connect_screen_state.h"

#include "features/configs/selection_resolver.h"
#include "features/settings/settings_controller.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/section_strip_model.h"
#include "features/vpn/connect/sub_pager.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

void ConnectScreenState::_portraitStart() {
    // On the desktop the header, pager and strip stay null, and the other portrait methods test
    // for that. The three are made together, so a check of the pager also vouches for the header.
    if (desktop_) return;
    PortraitHeaderParts p;
    p.disconnecting = [this] { return runtime_.status == VpnState::disconnecting; };
    p.fire = [this] {
        // Asks for the runtime at the moment of firing, since runtime_ is only as new as the last
        // rebuild.
        if (mounted_) _onOrbTap(parts_.runtime());
    };
    p.haptic = [this](const QString& kind) { Q_EMIT hapticRequested(kind); };
    p.released = [this] { _releaseResortIfIdle(); };
    header_ = std::make_unique<PortraitHeader>(std::move(p), false);
    header_->setPinned(_currentTab != Tab::home, true);
    pager_ = std::make_unique<SubPager>();
    strip_ = std::make_unique<SectionStripModel>();
}

void ConnectScreenState::_portraitDispose() {
    if (header_) header_->dispose();
}

void ConnectScreenState::_portraitRuntime(bool connected) {
    // The first frame shows the tunnel as it is, without the animation.
    if (header_) header_->setConnected(connected, !firstFrameDone_);
}

// rebuild() calls this after the page ids and the selection are settled, as the pager is fed from
// both.
void ConnectScreenState::_portraitSync(const ConfigsState& state) {
    if (!pager_) return;
    const SubPagerSync sync = pager_->sync(_subPageIds, state.cacheLoaded);
    const QString key = pager_->activeKey();
    // Compared by key rather than by index, so a page that merely moved within the pager is not
    // entered again.
    if (header_->activeKey() != key) header_->enterPage(key);
    if (sync.animateTo) {
        const int to = *sync.animateTo;
        // No view turns the pager here: the move lands where its animation would end.
        _afterFrameCall([this, to] { _subPageSettled(to); });
    }
    std::optional<QString> group;
    if (_selectedKey) group = groupIdOf(*_selectedKey, state);
    // Offers the pager the selection's group and the last stored page, along with whether the
    // saved selection and the cached lists are in. The jump waits for the after-frame step because
    // settling a page writes settings and asks for another rebuild.
    if (const std::optional<int> jump = pager_->land(group, parts_.settings->state()->lastSubPageId,
                                                     _selectionRestored, state.cacheLoaded)) {
        const int to = *jump;
        _afterFrameCall([this, to] { _subPageSettled(to); });
    }
}

void ConnectScreenState::_subPageSettled(int index) {
    if (!mounted_ || !pager_) return;
    // The pager has to take the index first, since activeKey() below reads the result. When it
    // gives no id, the selection, header and settings stay as they are.
    const std::optional<QString> id = pager_->settled(index);
    if (!id) return;
    _exitSelection();
    header_->enterPage(pager_->activeKey());
    parts_.settings->setLastSubPageId(*id);
    requestRebuild();
}

void ConnectScreenState::swipeTo(int index) { _subPageSettled(index); }

// Returns "sheet" for a long press on a free row and an empty string in every other case,
// including a row that is no longer in the lists.
QString ConnectScreenState::pressRow(const QString& groupId, const QString& uri, bool longPress) {
    if (!mounted_ || !started_) return {};
    const PingedConfig* row = _rowOf(groupId, uri);
    if (!row) return {};
    const bool free = groupId == QLatin1String("free");
    const bool imported = groupId == QLatin1String("imported");
    const Tab tab = imported ? Tab::imported : Tab::subs;
    // Selection belongs to one tab. If subscription rows are being ticked, a long press on an
    // imported row starts a new selection there instead of adding to the old one.
    const bool selecting = !free && selectingTab == tab;
    if (longPress) {
        Q_EMIT hapticRequested(QStringLiteral("medium"));
        if (free) return QStringLiteral("sheet");
        if (selecting)
            _toggleSelected(groupId, uri);
        else
            _beginSelection(tab, groupId, uri);
        return {};
    }
    if (selecting) {
        // Tested before isInfo(), so during a selection a tap ticks an info row too; outside it
        // the same tap only shows the hint.
        _toggleSelected(groupId, uri);
    } else if (row->isInfo()) {
        const Strings texts = parts_.strings();
        _toast(QStringLiteral("infoRowHint"), texts.t("infoRowHint"), 2000, QStringLiteral("info"));
    } else {
        _onConfigTap(*row, free);
    }
    return {};
}

void ConnectScreenState::setPagerValue(double v) {
    if (pager_) pager_->setValue(v);
}

bool ConnectScreenState::_nothingToConnect() const {
    // Waits for the cache: until it is loaded, empty lists do not yet mean that there is nothing
    // to connect to.
    return !_selectedKey && configs_.cacheLoaded && configs_.groups.empty() &&
           configs_.importedConfigs.empty();
}

HeroStatus ConnectScreenState::heroStatus() const {
    return HeroHeader::status(runtime_, _nothingToConnect(), parts_.strings());
}

QString ConnectScreenState::pillLabel() const {
    const std::optional<QString> pick = _autoPick ? std::optional<QString>(_autoPick->remark) : std::nullopt;
    return HeroHeader::pillLabel(runtime_, pick, _nothingToConnect(), parts_.strings());
}

SectionStrip ConnectScreenState::sectionStrip() {
    if (!strip_) return {};
    std::vector<ConfigGroup> subs;
    for (const ConfigGroup& g : configs_.groups) {
        if (g.kind == GroupKind::customSub) subs.push_back(g);
    }
    SectionStripInputs in;
    in.pageIds = _subPageIds;
    // -1 stands for a pager that does not exist yet, as opposed to one with zero pages.
    in.pagerTabs = pager_->exists() ? int(pager_->ids().size()) : -1;
    in.restored = configs_.cacheLoaded;
    in.anyImported = !configs_.importedConfigs.empty();
    // The rows models have asked the same question of every link in this rebuild.
    // A group's links are asked in a run: its model is looked up once per run.
    QString lastGroup;
    GroupRowsModel* rows = nullptr;
    const InfoOf infoOf = [&](const QString& groupId, const QString& link) {
        // A null QString equals an empty one, so without the isNull() test an empty group id on
        // the first call would pass for one already looked up.
        if (groupId != lastGroup || lastGroup.isNull()) {
            lastGroup = groupId;
            rows = groupModel(groupId);
        }
        // A group without a model has no remembered facts, so its link is parsed here.
        return rows ? rows->linkFacts().of(link).info : ConfigParser::isInfoUri(link);
    };
    return strip_->build(in, subs, parts_.strings(), infoOf);
}

}  // namespace harlix
