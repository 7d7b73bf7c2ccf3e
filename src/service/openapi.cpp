// The API described in OpenAPI 3, served at /openapi.json.
#include "service/http_api.h"

namespace service {

// Parses the document on the first call and hands out the same object from then on. Initialising a
// static local is thread-safe, so first calls may come from several threads at once. The text is
// checked at run time and not by the compiler: a stray comma still builds, and then parse() throws
// on the first call and again on each later one, because the static stays uninitialised. The raw
// string ends at its json delimiter, so quotes and parentheses inside need no escaping for C++.
const nlohmann::json& openapi_document() {
    // The limits here are hand-kept copies of what the request parser enforces, and nothing ties
    // the two together, so change both. The name pattern, for example, is one character other than
    // '.' and up to 63 more, which matches the 64 characters of check_name. That a play takes
    // exactly one of name, message, picture and runs stands just in a description;
    // parse_play_request does the counting. The parser does not resolve "$ref" paths, so a renamed
    // component needs each reference changed by hand. The bearer rule at the top covers each path
    // that does not override it, as /openapi.json does with an empty list.
    static const nlohmann::json document = nlohmann::json::parse(R"json({
  "openapi": "3.0.3",
  "info": {"title": "quelmd, the QUELM sign service", "version": "1"},
  "components": {
    "securitySchemes": {"bearer": {"type": "http", "scheme": "bearer"}},
    "schemas": {
      "Error": {"type": "object", "required": ["error"], "properties": {
        "error": {"type": "string", "description": "why it was refused"},
        "field": {"type": "string", "nullable": true, "description": "the field that is wrong"}}},
      "Run": {"type": "object", "required": ["text"], "additionalProperties": false, "properties": {
        "font": {"type": "integer", "minimum": 1, "maximum": 6, "default": 1},
        "text": {"type": "string", "maxLength": 2000, "description":
          "UTF-8; live fields {time:FORMAT}, {date:FORMAT}, {weekday}, {countdown:ISO-TIME}; {{ and }} for braces"}}},
      "Play": {"type": "object", "additionalProperties": false,
        "description": "exactly one of name, message, picture, runs",
        "properties": {
          "name": {"type": "string", "pattern": "^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$"},
          "message": {"type": "string", "description": "a message file's text"},
          "picture": {"type": "string", "format": "byte", "description": "a PNG, base64"},
          "runs": {"type": "array", "minItems": 1, "maxItems": 288, "items": {"$ref": "#/components/schemas/Run"}},
          "key": {"type": "string", "maxLength": 200, "description": "idempotency key"}}},
      "Accepted": {"type": "object", "properties": {
        "id": {"type": "integer"}, "duplicate": {"type": "boolean"},
        "warnings": {"type": "array", "items": {"type": "string"}}}},
      "Outcome": {"type": "object", "properties": {
        "sent": {"type": "boolean"}, "block": {"type": "integer"}, "blocks": {"type": "integer"},
        "output_lost": {"type": "boolean"}, "samples": {"type": "integer"},
        "wav": {"type": "string"}, "error": {"type": "string"},
        "warnings": {"type": "array", "items": {"type": "string"}},
        "confirmation": {"type": "object", "description": "what the receiver heard, with --confirm"}}},
      "QueueEntry": {"type": "object", "properties": {
        "id": {"type": "integer"}, "sender": {"type": "string"},
        "key": {"type": "string", "nullable": true}, "request": {"$ref": "#/components/schemas/Play"},
        "state": {"type": "string", "enum": ["queued", "playing", "sent", "aborted", "cancelled", "failed", "interrupted"]},
        "outcome": {"$ref": "#/components/schemas/Outcome"},
        "accepted": {"type": "string", "format": "date-time"},
        "started": {"type": "string", "format": "date-time", "nullable": true},
        "ended": {"type": "string", "format": "date-time", "nullable": true},
        "attempts": {"type": "integer"}}},
      "LibraryPut": {"type": "object", "additionalProperties": false,
        "description": "exactly one of message, picture, runs (a text/plain body is a message file)",
        "properties": {
          "message": {"type": "string"}, "picture": {"type": "string", "format": "byte"},
          "runs": {"type": "array", "items": {"$ref": "#/components/schemas/Run"}}}},
      "LibraryItem": {"type": "object", "properties": {
        "name": {"type": "string"}, "message": {"type": "string"}, "updated": {"type": "string"}}},
      "SchedulePut": {"type": "object", "required": ["calendar", "play"], "additionalProperties": false,
        "properties": {
          "calendar": {"type": "string", "description": "as systemd timers write it: Mon..Fri 09:00, *-*-* 18:30, hourly, *:0/15"},
          "play": {"$ref": "#/components/schemas/Play"},
          "catch_up": {"type": "boolean", "default": false, "description": "play a run missed while down, late"}}},
      "Schedule": {"type": "object", "properties": {
        "name": {"type": "string"}, "calendar": {"type": "string"},
        "play": {"$ref": "#/components/schemas/Play"}, "catch_up": {"type": "boolean"},
        "next": {"type": "string", "nullable": true, "description": "local time with its offset"},
        "last_run": {"type": "string", "nullable": true}, "missed": {"type": "string", "nullable": true}}}
    },
    "responses": {
      "Refused": {"description": "refused", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}}
    },
    "parameters": {
      "name": {"name": "name", "in": "path", "required": true, "schema": {"type": "string"}},
      "id": {"name": "id", "in": "path", "required": true, "schema": {"type": "integer"}}
    }
  },
  "security": [{"bearer": []}],
  "paths": {
    "/status": {"get": {"summary": "the state of the sign, its queue, last plays and schedules",
      "responses": {"200": {"description": "the state"}, "401": {"$ref": "#/components/responses/Refused"}}}},
    "/library": {"get": {"summary": "the names in the library",
      "responses": {"200": {"description": "names and times"}}}},
    "/library/{name}": {
      "parameters": [{"$ref": "#/components/parameters/name"}],
      "get": {"responses": {"200": {"description": "the message", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/LibraryItem"}}}},
                            "404": {"$ref": "#/components/responses/Refused"}}},
      "put": {"requestBody": {"required": true, "content": {
                 "application/json": {"schema": {"$ref": "#/components/schemas/LibraryPut"}},
                 "text/plain": {"schema": {"type": "string"}}}},
              "responses": {"200": {"description": "replaced"}, "201": {"description": "stored"},
                            "400": {"$ref": "#/components/responses/Refused"}, "413": {"$ref": "#/components/responses/Refused"},
                            "422": {"$ref": "#/components/responses/Refused"}}},
      "delete": {"responses": {"204": {"description": "deleted"}, "404": {"$ref": "#/components/responses/Refused"}}}},
    "/play": {"post": {"summary": "queue a play",
      "parameters": [{"name": "Idempotency-Key", "in": "header", "schema": {"type": "string", "maxLength": 200}}],
      "requestBody": {"required": true, "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Play"}}}},
      "responses": {"202": {"description": "queued", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Accepted"}}}},
                    "400": {"$ref": "#/components/responses/Refused"}, "413": {"$ref": "#/components/responses/Refused"},
                    "422": {"$ref": "#/components/responses/Refused"}}}},
    "/queue": {"get": {"parameters": [
        {"name": "limit", "in": "query", "schema": {"type": "integer", "minimum": 1, "maximum": 1000, "default": 100}},
        {"name": "active", "in": "query", "schema": {"type": "boolean"}}],
      "responses": {"200": {"description": "the newest plays, oldest first", "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/QueueEntry"}}}}}}}},
    "/queue/{id}": {
      "parameters": [{"$ref": "#/components/parameters/id"}],
      "get": {"responses": {"200": {"description": "the play", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/QueueEntry"}}}},
                            "404": {"$ref": "#/components/responses/Refused"}}},
      "delete": {"summary": "take a queued play off, or abort the one playing (Esc)",
                 "responses": {"200": {"description": "cancelled"}, "202": {"description": "aborting"},
                               "404": {"$ref": "#/components/responses/Refused"}, "409": {"$ref": "#/components/responses/Refused"}}}},
    "/schedules": {"get": {"responses": {"200": {"description": "every schedule with its next run",
      "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/Schedule"}}}}}}}},
    "/schedules/{name}": {
      "parameters": [{"$ref": "#/components/parameters/name"}],
      "get": {"responses": {"200": {"description": "the schedule", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Schedule"}}}},
                            "404": {"$ref": "#/components/responses/Refused"}}},
      "put": {"requestBody": {"required": true, "content": {"application/json": {"schema": {"$ref": "#/components/schemas/SchedulePut"}}}},
              "responses": {"200": {"description": "replaced"}, "201": {"description": "stored"},
                            "400": {"$ref": "#/components/responses/Refused"}, "422": {"$ref": "#/components/responses/Refused"}}},
      "delete": {"responses": {"204": {"description": "deleted"}, "404": {"$ref": "#/components/responses/Refused"}}}},
    "/events": {"get": {"summary": "Server-Sent Events: status, queued, started, block (N of 12), outcome, output",
      "parameters": [{"name": "token", "in": "query", "schema": {"type": "string"}, "description": "the token, for a browser's EventSource"}],
      "responses": {"200": {"description": "the stream", "content": {"text/event-stream": {"schema": {"type": "string"}}}}}}},
    "/openapi.json": {"get": {"security": [], "responses": {"200": {"description": "this document"}}}}
  }
})json");
    // The reference stays valid until the program's statics are destroyed, and the object is
    // const, so callers can read it without copying or locking.
    return document;
}

}  // namespace service
