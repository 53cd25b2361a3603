/*
 * Stores each statistic as a record with a sending and a sent flag per server version, and moves
 * it from waiting to sending to sent. Recording saves the record and starts the uploads when
 * enough are waiting. An upload marks its batch, posts it as one text, and on the answer marks it
 * sent or makes it waiting again; a record accepted by both versions is deleted. The coordinator
 * must be set first, since without a context statistics are dropped and nothing is sent.
 */
#include "Base/Engagement/HVStatsManager.h"

#include "Base/Model/HVStat.h"
#include "Base/Network/HVConnection.h"
#include "Base/Network/HVRequest.h"
#include "Platform/Foundation/Assert.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/Reachability.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"
#include "Platform/Store/Predicate.h"

#include <cmath>
#include <fmt/format.h>

namespace {

// A failed fetch gives an empty list, the same as no match, so callers have nothing to handle
// then.
std::vector<std::shared_ptr<HVStat>> fetchStats(store::Context& context, const char* predicate) {
    store::FetchRequest request{std::string(HVStat::entityName())};
    request.predicate = store::Predicate::parse(predicate);
    std::string error;
    auto objects = context.fetch(request, &error);
    std::vector<std::shared_ptr<HVStat>> stats;
    if (!error.empty())
        return stats;
    stats.reserve(objects.size());
    for (auto& object : objects)
        if (auto stat = std::dynamic_pointer_cast<HVStat>(object))
            stats.push_back(std::move(stat));
    return stats;
}

// Keeps a null attribute apart from an empty text: null leaves the part out of the line, while ""
// still gives "data:".
std::optional<std::string> optionalText(const fnd::Value& value) {
    if (value.isNull())
        return std::nullopt;
    return value.stringValue();
}

} // namespace

// What one upload took: the statistics of its batch and where they went.
struct HVStatsManager::Upload {
    // The manager may get another coordinator during the upload, so the answer is saved through
    // the context its statistics came from.
    std::shared_ptr<store::Context> context;
    std::vector<std::shared_ptr<HVStat>> stats;
    unsigned version = 3;
    // Emptied by the handler passed to begin() once it has ended the task, so that uploadFinished
    // does not end it a second time.
    std::optional<std::size_t> bgTask;
};

// The connection holds the manager while an upload runs, so that its answer always reaches the store.
class HVStatsManager::UploadDelegate : public HVConnectionDelegate {
public:
    explicit UploadDelegate(std::shared_ptr<HVStatsManager> manager) : manager_(std::move(manager)) {}

    void connectionDidFinishLoading(HVConnection& connection) override {
        // The pointer form of any_cast gives null when the context holds something else, where the
        // reference form would throw.
        if (auto upload = std::any_cast<std::shared_ptr<Upload>>(&connection.context())) {
            // An error answer (a proxy's 502, the server's 500) delivered nothing.
            bool accepted = connection.statusCode() >= 200 && connection.statusCode() < 300;
            manager_->uploadFinished(**upload, accepted);
        }
    }
    void connectionDidFailWithError(HVConnection& connection, const net::Error&) override {
        if (auto upload = std::any_cast<std::shared_ptr<Upload>>(&connection.context()))
            manager_->uploadFinished(**upload, false);
    }

private:
    std::shared_ptr<HVStatsManager> manager_;
};

HVStatsManager::HVStatsManager(HVApplicationServices application) : application_(std::move(application)) {}
HVStatsManager::~HVStatsManager() = default;

void HVStatsManager::setPersistentStoreCoordinator(std::shared_ptr<store::Coordinator> coordinator) {
    // Setting the same coordinator again must change nothing: the steps below would make the batch
    // of a running upload waiting again, and it would be sent twice.
    if (coordinator == coordinator_)
        return;
    coordinator_ = std::move(coordinator);
    context_.reset();
    statsCount_ = 0;
    if (!coordinator_)
        return;
    context_ = store::Context::create(coordinator_, store::Context::Type::Main);

    // An upload that never finished (the application ended meanwhile) left its batch in flight.
    bool changed = false;
    // A delivered statistic keeps its sending flag, so the sent flag is what tells a batch lost in
    // flight from one that arrived. Without that half of the test, delivered statistics would be
    // uploaded again.
    for (auto& stat : fetchStats(*context_, "sendingToVersion3 == YES AND sentToVersion3 == NO")) {
        stat->setSendingToVersion3Value(false);
        changed = true;
    }
    // Looked at apart from version 3, since one version may have accepted a statistic that was
    // still in flight to the other.
    for (auto& stat : fetchStats(*context_, "sendingToVersion4 == YES AND sentToVersion4 == NO")) {
        stat->setSendingToVersion4Value(false);
        changed = true;
    }
    if (changed)
        context_->save();
    recount();
}

void HVStatsManager::addStatCode(const std::string& code, const std::optional<std::string>& data) {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "the manager's context belongs to the main thread");
    if (!context_) {
        fnd::log("Statistic {} dropped: no event store", code);
        return;
    }
    auto stat = HVStat::insertInManagedObjectContext(*context_);
    if (!stat)
        return;
    stat->setCode(code);
    stat->setData(data ? fnd::Value(*data) : fnd::Value());
    stat->setTimestampValue(static_cast<std::int32_t>(timestamp()));
    // A new statistic waits for both versions: each upload fetches the records whose sending flag
    // for its version is NO.
    stat->setSendingToVersion3Value(false);
    stat->setSendingToVersion4Value(false);
    stat->setSentToVersion3Value(false);
    stat->setSentToVersion4Value(false);
    context_->save();
    ++statsCount_;
    // With 15 waiting, the next statistic makes 16 and uploads. While the host is unreachable the
    // count stays above 15, so each further statistic tries again.
    if (statsCount_ > 15)
        sendStats();
}

std::size_t HVStatsManager::sendStats() {
    SARVIK_ASSERT(fnd::RunLoop::main().isCurrentThread(), "uploads read the context on the main thread");
    // A statement of its own keeps version 3 first; the operands of a single sum could be
    // evaluated in either order. A statistic waiting for both versions is counted twice in the
    // result.
    std::size_t sent = v3_sendStats();
    return sent + v4_sendStats();
}

bool HVStatsManager::hostReachable() const {
    return !hostReach_ || hostReach_->isReachable();
}

// Takes the statistics waiting for one version, marks them, and posts them as one text. Returns 0
// without sending when there is no context, no reachable host or nothing waiting. The other
// version's flags are left alone, so the same record can be in flight to both.
std::size_t HVStatsManager::sendStatsToVersion(unsigned version) {
    if (!context_ || !hostReachable())
        return 0;
    auto stats = fetchStats(*context_, version == 3 ? "sendingToVersion3 == NO" : "sendingToVersion4 == NO");
    if (stats.empty())
        return 0;

    std::vector<std::string> lines;
    lines.reserve(stats.size() + 1);
    for (auto& stat : stats) {
        lines.push_back(stringWithStat(*stat));
        if (version == 3)
            stat->setSendingToVersion3Value(true);
        else
            stat->setSendingToVersion4Value(true);
    }
    // Marked and saved before the request starts, so another upload to this version does not take
    // the same statistics while this one runs.
    context_->save();
    recount();
    // The visit plan travels with the batch but is no record: it is neither marked nor counted,
    // and a plan alone causes no upload because an empty batch has already returned.
    if (auto visit = myVisitStats(); !visit.empty())
        lines.push_back(std::move(visit));

    auto request =
        HVRequest::postRequest(version == 3 ? "send/stats" : "stat",
                               HVRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, version);
    // Two statistics become, for example, "code:A,date:10;code:B,data:7,date:12".
    request["stats"] = fmt::format("{}", fmt::join(lines, ";"));

    auto upload = std::make_shared<Upload>();
    upload->context = context_;
    upload->stats = std::move(stats);
    upload->version = version;
    // The upload may outlive a move to the background; its task ends with the answer.
    std::weak_ptr<Upload> weakUpload = upload;
    // The handler holds a copy of the services and only a weak reference to the upload, so it
    // needs no manager and does not keep a finished batch alive.
    upload->bgTask = application_.begin("stats", [application = application_, weakUpload] {
        if (auto upload = weakUpload.lock(); upload && upload->bgTask) {
            application.end(*upload->bgTask);
            upload->bgTask.reset();
        }
    });
    std::size_t count = upload->stats.size();
    // The delegate keeps the manager alive and the connection's context carries the batch.
    // shared_from_this throws when the manager is not held in a shared_ptr.
    HVConnection::connectionWithRequest(
        std::move(request), std::make_shared<UploadDelegate>(shared_from_this()), std::any(upload));
    return count;
}

void HVStatsManager::uploadFinished(const Upload& upload, bool accepted) {
    for (const auto& stat : upload.stats) {
        // A statistic can be deleted while its upload runs; it is passed over and the rest of the
        // batch is still dealt with.
        if (stat->isDeleted())
            continue;
        if (!accepted) {
            // Only this version's flag is cleared, so the next upload to it takes the statistic
            // again without repeating the other one.
            if (upload.version == 3)
                stat->setSendingToVersion3Value(false);
            else
                stat->setSendingToVersion4Value(false);
            continue;
        }
        if (upload.version == 3)
            stat->setSentToVersion3Value(true);
        else
            stat->setSentToVersion4Value(true);
        // If version 3 answers first, the statistic stays, with only its version 3 flag sent; the
        // acceptance by version 4 then deletes it. The order of the two answers does not matter.
        if (stat->sentToVersion3Value() && stat->sentToVersion4Value())
            upload.context->deleteObject(stat);
    }
    upload.context->save();
    // After a change of coordinator, the answer still updates the old context but must not touch
    // the count of the new one.
    if (upload.context == context_)
        recount();
    if (upload.bgTask)
        application_.end(*upload.bgTask);
}

void HVStatsManager::recount() {
    if (!context_) {
        statsCount_ = 0;
        return;
    }
    store::FetchRequest request{std::string(HVStat::entityName())};
    // The OR counts a statistic once even when it waits for both versions, and still counts it
    // when only one has taken it.
    request.predicate = store::Predicate::parse("sendingToVersion3 == NO OR sendingToVersion4 == NO");
    statsCount_ = context_->count(request);
}

std::int64_t HVStatsManager::timestamp() {
    return static_cast<std::int64_t>(std::floor(fnd::RunLoop::main().clock()->wallTime()));
}

std::string HVStatsManager::stringWithStat(const HVStat& stat) {
    return stringWithCode(optionalText(stat.attributeValue("code")),
                          optionalText(stat.attributeValue("data")), stat.timestampValue());
}

// Code "A", data "7" and timestamp 12 give "code:A,data:7,date:12". With no part present the text
// is empty.
std::string HVStatsManager::stringWithCode(const std::optional<std::string>& code,
                                           const std::optional<std::string>& data, std::int64_t timestamp) {
    std::vector<std::string> parts;
    if (code)
        parts.push_back("code:" + *code);
    if (data)
        parts.push_back("data:" + *data);
    if (timestamp != 0)
        parts.push_back(fmt::format("date:{}", timestamp));
    return fmt::format("{}", fmt::join(parts, ","));
}

std::string HVStatsManager::myVisitStats() const {
    if (!context_)
        return {};
    struct Kind {
        const char* entity;
        const char* keyPath;
        const char* code;
    };
    static const Kind kinds[] = {
        {"HVVisitExhibitor", "exhibitor.id", "MYVEXH"}, {"HVVisitConference", "conference.id", "MYVSCH"},
        {"HVVisitProduct", "product.id", "MYVPDT"},     {"HVVisitSpeaker", "speaker.id", "MYVSPK"},
        {"HVVisitEntity", "entityObject.id", "MYVLNS"},
    };
    std::vector<std::string> lines;
    for (const auto& kind : kinds) {
        // Stores of an older model have no visit entities at all.
        if (!context_->entity(kind.entity))
            continue;
        std::string error;
        auto items = context_->fetch(store::FetchRequest(kind.entity), &error);
        std::vector<std::string> ids;
        for (const auto& item : items) {
            // A visit that leads to no item id is left out, and the other ids of its kind are
            // still listed.
            auto id = item->valueForKeyPath(kind.keyPath);
            if (id.isValue() && !id.value().isNull())
                ids.push_back(id.value().stringValue());
        }
        if (!error.empty() || ids.empty())
            continue;
        // Visits to exhibitors 4 and 9 give one line, "code:MYVEXH,data:4|9,date:..", stamped with
        // the time of the upload rather than of the visits.
        lines.push_back(stringWithCode(kind.code, fmt::format("{}", fmt::join(ids, "|")), timestamp()));
    }
    return fmt::format("{}", fmt::join(lines, ";"));
}
