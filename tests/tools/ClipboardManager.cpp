// A minimal clipboard manager for the real-window tests, speaking ICCCM as the real ones do:
// it owns CLIPBOARD_MANAGER and answers only SAVE_TARGETS, by asking the clipboard's owner for
// its TARGETS and then for UTF8_STRING. Once it has the text it writes it to standard output,
// answers the request, and from then on owns the clipboard itself, serving the saved text, so
// that it can be pasted after the program that copied it has ended.
//   clipboard_manager          prints "ready" on standard error once it owns CLIPBOARD_MANAGER
//   clipboard_manager silent   a hung manager: owns CLIPBOARD_MANAGER and never answers
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/XcbSelection.h"

namespace {

xcb_connection_t* connection;
xcb_window_t window;

xcb_atom_t Atom(const char* name) {
  return InternAtom(connection, name);
}

// The whole value of a property of our window, and deletes it (as ICCCM asks of a requestor).
std::string TakeProperty(xcb_atom_t property, xcb_atom_t* type) {
  auto* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
      nullptr);
  std::string value;
  *type = XCB_ATOM_NONE;
  if (reply) {
    *type = reply->type;
    value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 xcb_get_property_value_length(reply));
    std::free(reply);
  }
  return value;
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  NotifySelection(connection, request, property);
}

}  // namespace

int main(int argc, char** argv) {
  const bool silent = argc > 1 && std::strcmp(argv[1], "silent") == 0;
  connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 2;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  window = xcb_generate_id(connection);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  const xcb_atom_t manager = Atom("CLIPBOARD_MANAGER"), clipboard = Atom("CLIPBOARD"),
                   saveTargets = Atom("SAVE_TARGETS"), targets = Atom("TARGETS"),
                   utf8 = Atom("UTF8_STRING"), incoming = Atom("_TEST_MANAGER_DATA");
  xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
  auto* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, manager), nullptr);
  if (!owner || owner->owner != window) return 2;
  std::free(owner);
  std::fprintf(stderr, "ready\n");

  xcb_selection_request_event_t saveRequest{};
  bool saving = false, saved = false;
  std::string text;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST: {
        const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (silent) {
          break;
        } else if (request.selection == manager && request.target == saveTargets && !saving) {
          saving = true;
          saveRequest = request;
          xcb_convert_selection(connection, window, clipboard, targets, incoming, request.time);
          xcb_flush(connection);
        } else if (request.selection == clipboard && saved && request.target == targets) {
          const xcb_atom_t offered[] = {targets, utf8};
          xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor,
                              request.property, XCB_ATOM_ATOM, 32, 2, offered);
          Notify(request, request.property);
        } else if (request.selection == clipboard && saved && request.target == utf8) {
          xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor,
                              request.property, utf8, 8, text.size(), text.data());
          Notify(request, request.property);
        } else {
          Notify(request, XCB_ATOM_NONE);
        }
        break;
      }
      case XCB_SELECTION_NOTIFY: {
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        if (!saving || notify->property == XCB_ATOM_NONE) {
          std::fprintf(stderr, "the clipboard's owner refused target %u\n", notify->target);
          return 1;
        }
        xcb_atom_t type;
        const std::string value = TakeProperty(incoming, &type);
        if (notify->target == targets) {
          std::vector<xcb_atom_t> offered(value.size() / sizeof(xcb_atom_t));
          std::memcpy(offered.data(), value.data(), offered.size() * sizeof(xcb_atom_t));
          bool hasUtf8 = false;
          for (xcb_atom_t atom : offered) hasUtf8 |= atom == utf8;
          if (!hasUtf8) {
            std::fprintf(stderr, "the clipboard offers no UTF8_STRING\n");
            return 1;
          }
          xcb_convert_selection(connection, window, clipboard, utf8, incoming, notify->time);
          xcb_flush(connection);
        } else if (notify->target == utf8) {
          if (type != utf8) {
            std::fprintf(stderr, "unexpected type %u (incremental transfers are not handled)\n",
                         type);
            return 1;
          }
          text = value;
          std::fwrite(text.data(), 1, text.size(), stdout);
          std::fflush(stdout);
          saved = true;
          saving = false;
          xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
          Notify(saveRequest, saveRequest.property);
        }
        break;
      }
      default:
        break;
    }
    std::free(event);
  }
  return 0;
}
