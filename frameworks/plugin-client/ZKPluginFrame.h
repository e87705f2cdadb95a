#pragma once
// One message between a task process and the application: a 4-byte big-endian length, then a
// CBOR map {"op": text, "run": integer, "seq": integer, "data": map or null} in the value codec.
//
//   SUBSCRIBE    plug-in → host   binds the connection to its run
//   PARAMS_REQ   plug-in → host   asks for the run's parameters; "seq" names the request
//   PARAMS_RESP  host → plug-in   the parameters (null for an unknown run), the request's "seq"
//   OUTPUT       plug-in → host   one output dictionary
//   UNSUBSCRIBE  plug-in → host   the plug-in is done
//   INPUT        host → plug-in   one input dictionary
//
// Between the application and the privileged helper (over the helper's standard input), the
// same frames travel by run, and three more:
//   HELLO          both ways        {"version": build version}; the helper answers once it accepted
//   LAUNCH         app → helper     {"args": [run number, bundle path, ""]}
//   TOOL_FINISHED  helper → app     the run's plug-in has ended
//
// A frame with any other operation, another key, a value of the wrong type or a body over the
// codec's size limit is refused whole.

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

// The data keys of HELLO and LAUNCH.
inline const QString kZKPluginFrameVersionKey = QStringLiteral("version");
inline const QString kZKPluginFrameArgsKey = QStringLiteral("args");

enum class ZKPluginOp { Subscribe, ParamsReq, ParamsResp, Output, Unsubscribe, Input, Hello, Launch, ToolFinished };

struct ZKPluginFrame {
    ZKPluginOp op = ZKPluginOp::Output;
    qint64 run = 0;
    qint64 seq = 0;
    std::optional<QVariantMap> data;   // nullopt travels as null

    static QString opName(ZKPluginOp op);

    // The whole frame, length first; nullopt (and why) when the data cannot be encoded.
    std::optional<QByteArray> encode(QString *error = nullptr) const;
    // A body without its length.
    static std::optional<ZKPluginFrame> decodeBody(const QByteArray &body, QString *error = nullptr);

    static constexpr int kLengthSize = 4;
};
