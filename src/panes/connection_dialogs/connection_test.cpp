// The connection form's test: a login with exactly what the form describes, on the form's own
// worker, followed in the Activity pane as "Test connection"; and trusting the certificate that
// a failed test named. See form.h.
//
// The worker connects on its own thread; the form, its worker handle and the activity record are
// touched only here, on the UI thread, which polls the worker each frame.
#include <algorithm>

#include "app/activity.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/ascii.h"
#include "panes/connection_dialogs/form.h"
#include "vuzar/ui.h"
#include "zevod/crypto.h"
#include "zevod/tls.h"

namespace vornel {

namespace {

// While a test runs the UI wakes at least this often to poll it.
constexpr double TEST_POLL_SECONDS = 0.05;

activity_record_t* test_record(const connection_form_t& form) {
    if (form.test_activity_id == 0) return nullptr;
    for (const std::unique_ptr<activity_record_t>& r : activity_records)
        if (r->id == form.test_activity_id) return r.get();
    return nullptr;
}

}  // namespace

void start_connection_test(connection_form_t& form) {
    form_target_t target = form_target(form);
    if (!target.error.empty()) return;
    activity_record_t* previous = test_record(form);
    if (previous && !p_activity_finished(previous->status))
        finish_activity(previous, activity_status_t::INTERRUPTED, TEST_REPLACED, 0, 0);
    zevod::free_worker(form.test_worker);

    zevod::worker_t& worker = form.test_worker;
    worker.engine = form.engine;
    worker.target = zevod::copy_connection_target(target.target);
    worker.database = form_login_database(form);
    worker.app_name = CLIENT_APP_NAME;
    form.test_state = connection_test_state_t::RUNNING;
    form.test_started = vuzar::time_now();

    zevod::request_t request;
    request.kind = zevod::request_kind_t::CONNECT;
    request.request_id = next_app_request_id();
    form.test_request_id = request.request_id;
    zevod::submit_request(worker, request);

    // A temporary connection record: the edited connection's id, else a fresh "test" id.
    activity_origin_t origin;
    origin.connection_id = form.connection_id.empty() ? new_id("test") : form.connection_id;
    std::string_view name = base::trim_blanks(connection_fields.name.bytes);
    origin.connection_name = name.empty() ? "Unsaved connection" : std::string(name);
    origin.place = connection_place(worker.engine, worker.target);
    origin.connection_version = zevod::connection_version(worker);
    origin.sql_rules = zevod::ENGINES[worker.engine].rules;
    activity_record_t* record = record_activity(origin, "", worker.database, "Test connection", "", request.request_id,
                                                zevod::request_kind_t::CONNECT, false, false, activity_target_t::NONE);
    record->connection_version = zevod::connection_version(worker);
    form.test_activity_id = record->id;
    zevod::wipe_secret(target.target.password);
}

bool p_connection_test_running() {
    return connection_form.test_state == connection_test_state_t::RUNNING;
}

void check_connection_test(connection_form_t& form) {
    if (form.test_state != connection_test_state_t::RUNNING) return;
    vuzar::request_frame_at(vuzar::time_now() + TEST_POLL_SECONDS);
    activity_record_t* record = test_record(form);
    if (record && record->status == activity_status_t::QUEUED &&
        zevod::request_status(form.test_worker, form.test_request_id).running)
        record->status = activity_status_t::RUNNING;

    for (zevod::reply_t& reply : zevod::take_replies(form.test_worker)) {
        if (reply.kind == zevod::request_kind_t::CONNECT && form.test_state == connection_test_state_t::RUNNING) {
            record = test_record(form);
            if (record && !p_activity_finished(record->status))
                finish_activity(record, reply.ok ? activity_status_t::COMPLETED : activity_status_t::FAILED,
                                reply.error, 0, 0);
            if (reply.ok) {
                form.test_state = connection_test_state_t::PASSED;
                // The server's version tells MariaDB from MySQL; the port text stays as typed.
                form.engine = reply.engine;
                form.test_ms = (vuzar::time_now() - form.test_started) * 1000;
                zevod::request_t disconnect;
                disconnect.kind = zevod::request_kind_t::DISCONNECT;
                disconnect.request_id = next_app_request_id();
                zevod::submit_request(form.test_worker, disconnect);
            } else {
                form.test_state = connection_test_state_t::FAILED;
                form.test_error = reply.error;
            }
        }
        zevod::free_reply(reply);
    }
}

void trust_tested_certificate(connection_form_t& form) {
    if (form.test_state != connection_test_state_t::FAILED) return;
    std::string_view fingerprint = zevod::p_fingerprint_in_error(form.test_error);
    if (fingerprint.empty()) return;
    form.tls_pin = fingerprint;
    form.pinned_for = pin_server(form.test_worker.target.host, form.test_worker.target.port);
    start_connection_test(form);
}

}  // namespace vornel
