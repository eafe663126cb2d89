/*eslint-disable block-scoped-var, id-length, no-control-regex, no-magic-numbers, no-mixed-operators, no-prototype-builtins, no-redeclare, no-shadow, no-var, sort-vars, default-case, jsdoc/require-param*/
import $protobuf from 'protobufjs/minimal.js';

// Common aliases
const $Reader = $protobuf.Reader,
  $Writer = $protobuf.Writer,
  $util = $protobuf.util;
const $Object = $util.global.Object,
  $undefined = $util.global.undefined,
  $Error = $util.global.Error,
  $RangeError = $util.global.RangeError,
  $TypeError = $util.global.TypeError,
  $String = $util.global.String,
  $Array = $util.global.Array,
  $Boolean = $util.global.Boolean,
  $Number = $util.global.Number,
  $parseInt = $util.global.parseInt,
  $BigInt = $util.global.BigInt;

// Exported root namespace
const $root = $protobuf.roots['default'] || ($protobuf.roots['default'] = {});

export const messages = ($root.messages = (() => {
  /**
   * Namespace messages.
   * @exports messages
   * @namespace
   */
  const messages = {};

  messages.ToDeviceMsg = (function () {
    /**
     * Properties of a ToDeviceMsg.
     * @typedef {Object} messages.ToDeviceMsg.$Properties
     * @property {string|null} [type] ToDeviceMsg type
     * @property {string|null} [message_id] ToDeviceMsg message_id
     * @property {messages.APIRequest.$Properties|null} [api_request] ToDeviceMsg api_request
     * @property {messages.StreamModeRequest.$Properties|null} [stream_mode_request] ToDeviceMsg stream_mode_request
     * @property {messages.MqttRequest.$Properties|null} [mqtt_request] ToDeviceMsg mqtt_request
     * @property {messages.MqttMessage.$Properties|null} [mqtt_message_request] ToDeviceMsg mqtt_message_request
     * @property {messages.VideoBroadcaster.$Properties|null} [video_broadcaster_request] ToDeviceMsg video_broadcaster_request
     * @property {messages.DownloadReportRequest.$Properties|null} [download_report_request] ToDeviceMsg download_report_request
     * @property {"api_request"|"stream_mode_request"|"mqtt_request"|"mqtt_message_request"|"video_broadcaster_request"|"download_report_request"} [body] ToDeviceMsg body
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a ToDeviceMsg.
     * @memberof messages
     * @interface IToDeviceMsg
     * @augments messages.ToDeviceMsg.$Properties
     * @deprecated Use messages.ToDeviceMsg.$Properties instead.
     */

    /**
     * Narrowed shape of a ToDeviceMsg.
     * @typedef {{
     *   type?: string|null;
     *   message_id?: string|null;
     *   api_request?: messages.APIRequest.$Shape|null;
     *   stream_mode_request?: messages.StreamModeRequest.$Shape|null;
     *   mqtt_request?: messages.MqttRequest.$Shape|null;
     *   mqtt_message_request?: messages.MqttMessage.$Shape|null;
     *   video_broadcaster_request?: messages.VideoBroadcaster.$Shape|null;
     *   download_report_request?: messages.DownloadReportRequest.$Shape|null;
     *   $unknowns?: Array.<Uint8Array>;
     * } & (
     *   ({ body?: undefined; api_request?: null; stream_mode_request?: null; mqtt_request?: null; mqtt_message_request?: null; video_broadcaster_request?: null; download_report_request?: null }|{ body?: "api_request"; api_request: messages.APIRequest.$Shape; stream_mode_request?: null; mqtt_request?: null; mqtt_message_request?: null; video_broadcaster_request?: null; download_report_request?: null }|{ body?: "stream_mode_request"; api_request?: null; stream_mode_request: messages.StreamModeRequest.$Shape; mqtt_request?: null; mqtt_message_request?: null; video_broadcaster_request?: null; download_report_request?: null }|{ body?: "mqtt_request"; api_request?: null; stream_mode_request?: null; mqtt_request: messages.MqttRequest.$Shape; mqtt_message_request?: null; video_broadcaster_request?: null; download_report_request?: null }|{ body?: "mqtt_message_request"; api_request?: null; stream_mode_request?: null; mqtt_request?: null; mqtt_message_request: messages.MqttMessage.$Shape; video_broadcaster_request?: null; download_report_request?: null }|{ body?: "video_broadcaster_request"; api_request?: null; stream_mode_request?: null; mqtt_request?: null; mqtt_message_request?: null; video_broadcaster_request: messages.VideoBroadcaster.$Shape; download_report_request?: null }|{ body?: "download_report_request"; api_request?: null; stream_mode_request?: null; mqtt_request?: null; mqtt_message_request?: null; video_broadcaster_request?: null; download_report_request: messages.DownloadReportRequest.$Shape })
     * )} messages.ToDeviceMsg.$Shape
     */

    /**
     * Constructs a new ToDeviceMsg.
     * @memberof messages
     * @classdesc Represents a ToDeviceMsg.
     * @constructor
     * @param {messages.ToDeviceMsg.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const ToDeviceMsg = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * ToDeviceMsg type.
     * @member {string} type
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.type = '';

    /**
     * ToDeviceMsg message_id.
     * @member {string} message_id
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.message_id = '';

    /**
     * ToDeviceMsg api_request.
     * @member {messages.APIRequest.$Properties|null|undefined} api_request
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.api_request = null;

    /**
     * ToDeviceMsg stream_mode_request.
     * @member {messages.StreamModeRequest.$Properties|null|undefined} stream_mode_request
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.stream_mode_request = null;

    /**
     * ToDeviceMsg mqtt_request.
     * @member {messages.MqttRequest.$Properties|null|undefined} mqtt_request
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.mqtt_request = null;

    /**
     * ToDeviceMsg mqtt_message_request.
     * @member {messages.MqttMessage.$Properties|null|undefined} mqtt_message_request
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.mqtt_message_request = null;

    /**
     * ToDeviceMsg video_broadcaster_request.
     * @member {messages.VideoBroadcaster.$Properties|null|undefined} video_broadcaster_request
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.video_broadcaster_request = null;

    /**
     * ToDeviceMsg download_report_request.
     * @member {messages.DownloadReportRequest.$Properties|null|undefined} download_report_request
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    ToDeviceMsg.prototype.download_report_request = null;

    // OneOf field names bound to virtual getters and setters
    let $oneOfFields;

    /**
     * ToDeviceMsg body.
     * @member {"api_request"|"stream_mode_request"|"mqtt_request"|"mqtt_message_request"|"video_broadcaster_request"|"download_report_request"|undefined} body
     * @memberof messages.ToDeviceMsg
     * @instance
     */
    $Object.defineProperty(ToDeviceMsg.prototype, 'body', {
      get: $util.oneOfGetter(
        ($oneOfFields = [
          'api_request',
          'stream_mode_request',
          'mqtt_request',
          'mqtt_message_request',
          'video_broadcaster_request',
          'download_report_request',
        ]),
      ),
      set: $util.oneOfSetter($oneOfFields),
    });

    /**
     * Encodes the specified ToDeviceMsg message. Does not implicitly {@link messages.ToDeviceMsg.verify|verify} messages.
     * @function encode
     * @memberof messages.ToDeviceMsg
     * @static
     * @param {messages.ToDeviceMsg.$Properties} message ToDeviceMsg message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    ToDeviceMsg.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.type != null &&
        $Object.hasOwnProperty.call(message, 'type') &&
        message.type !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.type);
      if (
        message.message_id != null &&
        $Object.hasOwnProperty.call(message, 'message_id') &&
        message.message_id !== ''
      )
        writer.uint32(/* id 2, wireType 2 =*/ 18).string(message.message_id);
      if (message.api_request != null && $Object.hasOwnProperty.call(message, 'api_request'))
        $root.messages.APIRequest.encode(
          message.api_request,
          writer.uint32(/* id 3, wireType 2 =*/ 26).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.stream_mode_request != null &&
        $Object.hasOwnProperty.call(message, 'stream_mode_request')
      )
        $root.messages.StreamModeRequest.encode(
          message.stream_mode_request,
          writer.uint32(/* id 4, wireType 2 =*/ 34).fork(),
          _depth + 1,
        ).ldelim();
      if (message.mqtt_request != null && $Object.hasOwnProperty.call(message, 'mqtt_request'))
        $root.messages.MqttRequest.encode(
          message.mqtt_request,
          writer.uint32(/* id 5, wireType 2 =*/ 42).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.mqtt_message_request != null &&
        $Object.hasOwnProperty.call(message, 'mqtt_message_request')
      )
        $root.messages.MqttMessage.encode(
          message.mqtt_message_request,
          writer.uint32(/* id 6, wireType 2 =*/ 50).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.video_broadcaster_request != null &&
        $Object.hasOwnProperty.call(message, 'video_broadcaster_request')
      )
        $root.messages.VideoBroadcaster.encode(
          message.video_broadcaster_request,
          writer.uint32(/* id 7, wireType 2 =*/ 58).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.download_report_request != null &&
        $Object.hasOwnProperty.call(message, 'download_report_request')
      )
        $root.messages.DownloadReportRequest.encode(
          message.download_report_request,
          writer.uint32(/* id 8, wireType 2 =*/ 66).fork(),
          _depth + 1,
        ).ldelim();
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a ToDeviceMsg message from the specified reader or buffer.
     * @function decode
     * @memberof messages.ToDeviceMsg
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.ToDeviceMsg & messages.ToDeviceMsg.$Shape} ToDeviceMsg
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    ToDeviceMsg.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.ToDeviceMsg();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.type = value;
            else delete message.type;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.message_id = value;
            else delete message.message_id;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            message.api_request = $root.messages.APIRequest.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.api_request,
            );
            message.body = 'api_request';
            continue;
          }
          case 4: {
            if (wireType !== 2) break;
            message.stream_mode_request = $root.messages.StreamModeRequest.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.stream_mode_request,
            );
            message.body = 'stream_mode_request';
            continue;
          }
          case 5: {
            if (wireType !== 2) break;
            message.mqtt_request = $root.messages.MqttRequest.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.mqtt_request,
            );
            message.body = 'mqtt_request';
            continue;
          }
          case 6: {
            if (wireType !== 2) break;
            message.mqtt_message_request = $root.messages.MqttMessage.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.mqtt_message_request,
            );
            message.body = 'mqtt_message_request';
            continue;
          }
          case 7: {
            if (wireType !== 2) break;
            message.video_broadcaster_request = $root.messages.VideoBroadcaster.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.video_broadcaster_request,
            );
            message.body = 'video_broadcaster_request';
            continue;
          }
          case 8: {
            if (wireType !== 2) break;
            message.download_report_request = $root.messages.DownloadReportRequest.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.download_report_request,
            );
            message.body = 'download_report_request';
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a ToDeviceMsg message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.ToDeviceMsg
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.ToDeviceMsg} ToDeviceMsg
     */
    ToDeviceMsg.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.ToDeviceMsg) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.ToDeviceMsg: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.ToDeviceMsg();
      if (object.type != null)
        if (typeof object.type !== 'string' || object.type.length)
          message.type = $String(object.type);
      if (object.message_id != null)
        if (typeof object.message_id !== 'string' || object.message_id.length)
          message.message_id = $String(object.message_id);
      if (object.api_request != null) {
        if (!$util.isObject(object.api_request))
          throw $TypeError('.messages.ToDeviceMsg.api_request: object expected');
        message.api_request = $root.messages.APIRequest.fromObject(object.api_request, _depth + 1);
      }
      if (object.stream_mode_request != null) {
        if (!$util.isObject(object.stream_mode_request))
          throw $TypeError('.messages.ToDeviceMsg.stream_mode_request: object expected');
        message.stream_mode_request = $root.messages.StreamModeRequest.fromObject(
          object.stream_mode_request,
          _depth + 1,
        );
      }
      if (object.mqtt_request != null) {
        if (!$util.isObject(object.mqtt_request))
          throw $TypeError('.messages.ToDeviceMsg.mqtt_request: object expected');
        message.mqtt_request = $root.messages.MqttRequest.fromObject(
          object.mqtt_request,
          _depth + 1,
        );
      }
      if (object.mqtt_message_request != null) {
        if (!$util.isObject(object.mqtt_message_request))
          throw $TypeError('.messages.ToDeviceMsg.mqtt_message_request: object expected');
        message.mqtt_message_request = $root.messages.MqttMessage.fromObject(
          object.mqtt_message_request,
          _depth + 1,
        );
      }
      if (object.video_broadcaster_request != null) {
        if (!$util.isObject(object.video_broadcaster_request))
          throw $TypeError('.messages.ToDeviceMsg.video_broadcaster_request: object expected');
        message.video_broadcaster_request = $root.messages.VideoBroadcaster.fromObject(
          object.video_broadcaster_request,
          _depth + 1,
        );
      }
      if (object.download_report_request != null) {
        if (!$util.isObject(object.download_report_request))
          throw $TypeError('.messages.ToDeviceMsg.download_report_request: object expected');
        message.download_report_request = $root.messages.DownloadReportRequest.fromObject(
          object.download_report_request,
          _depth + 1,
        );
      }
      return message;
    };

    /**
     * Creates a plain object from a ToDeviceMsg message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.ToDeviceMsg
     * @static
     * @param {messages.ToDeviceMsg} message ToDeviceMsg
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    ToDeviceMsg.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.type = '';
        object.message_id = '';
      }
      if (message.type != null && $Object.hasOwnProperty.call(message, 'type'))
        object.type = message.type;
      if (message.message_id != null && $Object.hasOwnProperty.call(message, 'message_id'))
        object.message_id = message.message_id;
      if (message.api_request != null && $Object.hasOwnProperty.call(message, 'api_request')) {
        object.api_request = $root.messages.APIRequest.toObject(
          message.api_request,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'api_request';
      }
      if (
        message.stream_mode_request != null &&
        $Object.hasOwnProperty.call(message, 'stream_mode_request')
      ) {
        object.stream_mode_request = $root.messages.StreamModeRequest.toObject(
          message.stream_mode_request,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'stream_mode_request';
      }
      if (message.mqtt_request != null && $Object.hasOwnProperty.call(message, 'mqtt_request')) {
        object.mqtt_request = $root.messages.MqttRequest.toObject(
          message.mqtt_request,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'mqtt_request';
      }
      if (
        message.mqtt_message_request != null &&
        $Object.hasOwnProperty.call(message, 'mqtt_message_request')
      ) {
        object.mqtt_message_request = $root.messages.MqttMessage.toObject(
          message.mqtt_message_request,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'mqtt_message_request';
      }
      if (
        message.video_broadcaster_request != null &&
        $Object.hasOwnProperty.call(message, 'video_broadcaster_request')
      ) {
        object.video_broadcaster_request = $root.messages.VideoBroadcaster.toObject(
          message.video_broadcaster_request,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'video_broadcaster_request';
      }
      if (
        message.download_report_request != null &&
        $Object.hasOwnProperty.call(message, 'download_report_request')
      ) {
        object.download_report_request = $root.messages.DownloadReportRequest.toObject(
          message.download_report_request,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'download_report_request';
      }
      return object;
    };

    /**
     * Converts this ToDeviceMsg to JSON.
     * @function toJSON
     * @memberof messages.ToDeviceMsg
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    ToDeviceMsg.prototype.toJSON = function () {
      return ToDeviceMsg.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for ToDeviceMsg
     * @function getTypeUrl
     * @memberof messages.ToDeviceMsg
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    ToDeviceMsg.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.ToDeviceMsg';
    };

    return ToDeviceMsg;
  })();

  messages.FromDeviceMsg = (function () {
    /**
     * Properties of a FromDeviceMsg.
     * @typedef {Object} messages.FromDeviceMsg.$Properties
     * @property {string|null} [type] FromDeviceMsg type
     * @property {string|null} [message_id] FromDeviceMsg message_id
     * @property {messages.APIResponse.$Properties|null} [api_response] FromDeviceMsg api_response
     * @property {Uint8Array|null} [data] FromDeviceMsg data
     * @property {messages.StreamModeResponse.$Properties|null} [stream_mode_response] FromDeviceMsg stream_mode_response
     * @property {messages.MqttResponse.$Properties|null} [mqtt_response] FromDeviceMsg mqtt_response
     * @property {messages.MqttMessageResponse.$Properties|null} [mqtt_message_response] FromDeviceMsg mqtt_message_response
     * @property {messages.MqttMessage.$Properties|null} [mqtt_message] FromDeviceMsg mqtt_message
     * @property {messages.Error.$Properties|null} [error] FromDeviceMsg error
     * @property {messages.VideoBroadcaster.$Properties|null} [video_broadcaster_response] FromDeviceMsg video_broadcaster_response
     * @property {messages.DownloadReportResponse.$Properties|null} [download_report_response] FromDeviceMsg download_report_response
     * @property {"api_response"|"data"|"stream_mode_response"|"mqtt_response"|"mqtt_message_response"|"mqtt_message"|"error"|"video_broadcaster_response"|"download_report_response"} [body] FromDeviceMsg body
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a FromDeviceMsg.
     * @memberof messages
     * @interface IFromDeviceMsg
     * @augments messages.FromDeviceMsg.$Properties
     * @deprecated Use messages.FromDeviceMsg.$Properties instead.
     */

    /**
     * Narrowed shape of a FromDeviceMsg.
     * @typedef {{
     *   type?: string|null;
     *   message_id?: string|null;
     *   api_response?: messages.APIResponse.$Shape|null;
     *   data?: Uint8Array|null;
     *   stream_mode_response?: messages.StreamModeResponse.$Shape|null;
     *   mqtt_response?: messages.MqttResponse.$Shape|null;
     *   mqtt_message_response?: messages.MqttMessageResponse.$Shape|null;
     *   mqtt_message?: messages.MqttMessage.$Shape|null;
     *   error?: messages.Error.$Shape|null;
     *   video_broadcaster_response?: messages.VideoBroadcaster.$Shape|null;
     *   download_report_response?: messages.DownloadReportResponse.$Shape|null;
     *   $unknowns?: Array.<Uint8Array>;
     * } & (
     *   ({ body?: undefined; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "api_response"; api_response: messages.APIResponse.$Shape; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "data"; api_response?: null; data: Uint8Array; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "stream_mode_response"; api_response?: null; data?: null; stream_mode_response: messages.StreamModeResponse.$Shape; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "mqtt_response"; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response: messages.MqttResponse.$Shape; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "mqtt_message_response"; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response: messages.MqttMessageResponse.$Shape; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "mqtt_message"; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message: messages.MqttMessage.$Shape; error?: null; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "error"; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error: messages.Error.$Shape; video_broadcaster_response?: null; download_report_response?: null }|{ body?: "video_broadcaster_response"; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response: messages.VideoBroadcaster.$Shape; download_report_response?: null }|{ body?: "download_report_response"; api_response?: null; data?: null; stream_mode_response?: null; mqtt_response?: null; mqtt_message_response?: null; mqtt_message?: null; error?: null; video_broadcaster_response?: null; download_report_response: messages.DownloadReportResponse.$Shape })
     * )} messages.FromDeviceMsg.$Shape
     */

    /**
     * Constructs a new FromDeviceMsg.
     * @memberof messages
     * @classdesc Represents a FromDeviceMsg.
     * @constructor
     * @param {messages.FromDeviceMsg.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const FromDeviceMsg = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * FromDeviceMsg type.
     * @member {string} type
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.type = '';

    /**
     * FromDeviceMsg message_id.
     * @member {string} message_id
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.message_id = '';

    /**
     * FromDeviceMsg api_response.
     * @member {messages.APIResponse.$Properties|null|undefined} api_response
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.api_response = null;

    /**
     * FromDeviceMsg data.
     * @member {Uint8Array|null|undefined} data
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.data = null;

    /**
     * FromDeviceMsg stream_mode_response.
     * @member {messages.StreamModeResponse.$Properties|null|undefined} stream_mode_response
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.stream_mode_response = null;

    /**
     * FromDeviceMsg mqtt_response.
     * @member {messages.MqttResponse.$Properties|null|undefined} mqtt_response
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.mqtt_response = null;

    /**
     * FromDeviceMsg mqtt_message_response.
     * @member {messages.MqttMessageResponse.$Properties|null|undefined} mqtt_message_response
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.mqtt_message_response = null;

    /**
     * FromDeviceMsg mqtt_message.
     * @member {messages.MqttMessage.$Properties|null|undefined} mqtt_message
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.mqtt_message = null;

    /**
     * FromDeviceMsg error.
     * @member {messages.Error.$Properties|null|undefined} error
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.error = null;

    /**
     * FromDeviceMsg video_broadcaster_response.
     * @member {messages.VideoBroadcaster.$Properties|null|undefined} video_broadcaster_response
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.video_broadcaster_response = null;

    /**
     * FromDeviceMsg download_report_response.
     * @member {messages.DownloadReportResponse.$Properties|null|undefined} download_report_response
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    FromDeviceMsg.prototype.download_report_response = null;

    // OneOf field names bound to virtual getters and setters
    let $oneOfFields;

    /**
     * FromDeviceMsg body.
     * @member {"api_response"|"data"|"stream_mode_response"|"mqtt_response"|"mqtt_message_response"|"mqtt_message"|"error"|"video_broadcaster_response"|"download_report_response"|undefined} body
     * @memberof messages.FromDeviceMsg
     * @instance
     */
    $Object.defineProperty(FromDeviceMsg.prototype, 'body', {
      get: $util.oneOfGetter(
        ($oneOfFields = [
          'api_response',
          'data',
          'stream_mode_response',
          'mqtt_response',
          'mqtt_message_response',
          'mqtt_message',
          'error',
          'video_broadcaster_response',
          'download_report_response',
        ]),
      ),
      set: $util.oneOfSetter($oneOfFields),
    });

    /**
     * Encodes the specified FromDeviceMsg message. Does not implicitly {@link messages.FromDeviceMsg.verify|verify} messages.
     * @function encode
     * @memberof messages.FromDeviceMsg
     * @static
     * @param {messages.FromDeviceMsg.$Properties} message FromDeviceMsg message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    FromDeviceMsg.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.type != null &&
        $Object.hasOwnProperty.call(message, 'type') &&
        message.type !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.type);
      if (
        message.message_id != null &&
        $Object.hasOwnProperty.call(message, 'message_id') &&
        message.message_id !== ''
      )
        writer.uint32(/* id 2, wireType 2 =*/ 18).string(message.message_id);
      if (message.api_response != null && $Object.hasOwnProperty.call(message, 'api_response'))
        $root.messages.APIResponse.encode(
          message.api_response,
          writer.uint32(/* id 3, wireType 2 =*/ 26).fork(),
          _depth + 1,
        ).ldelim();
      if (message.data != null && $Object.hasOwnProperty.call(message, 'data'))
        writer.uint32(/* id 4, wireType 2 =*/ 34).bytes(message.data);
      if (
        message.stream_mode_response != null &&
        $Object.hasOwnProperty.call(message, 'stream_mode_response')
      )
        $root.messages.StreamModeResponse.encode(
          message.stream_mode_response,
          writer.uint32(/* id 5, wireType 2 =*/ 42).fork(),
          _depth + 1,
        ).ldelim();
      if (message.mqtt_response != null && $Object.hasOwnProperty.call(message, 'mqtt_response'))
        $root.messages.MqttResponse.encode(
          message.mqtt_response,
          writer.uint32(/* id 6, wireType 2 =*/ 50).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.mqtt_message_response != null &&
        $Object.hasOwnProperty.call(message, 'mqtt_message_response')
      )
        $root.messages.MqttMessageResponse.encode(
          message.mqtt_message_response,
          writer.uint32(/* id 7, wireType 2 =*/ 58).fork(),
          _depth + 1,
        ).ldelim();
      if (message.mqtt_message != null && $Object.hasOwnProperty.call(message, 'mqtt_message'))
        $root.messages.MqttMessage.encode(
          message.mqtt_message,
          writer.uint32(/* id 8, wireType 2 =*/ 66).fork(),
          _depth + 1,
        ).ldelim();
      if (message.error != null && $Object.hasOwnProperty.call(message, 'error'))
        $root.messages.Error.encode(
          message.error,
          writer.uint32(/* id 9, wireType 2 =*/ 74).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.video_broadcaster_response != null &&
        $Object.hasOwnProperty.call(message, 'video_broadcaster_response')
      )
        $root.messages.VideoBroadcaster.encode(
          message.video_broadcaster_response,
          writer.uint32(/* id 10, wireType 2 =*/ 82).fork(),
          _depth + 1,
        ).ldelim();
      if (
        message.download_report_response != null &&
        $Object.hasOwnProperty.call(message, 'download_report_response')
      )
        $root.messages.DownloadReportResponse.encode(
          message.download_report_response,
          writer.uint32(/* id 11, wireType 2 =*/ 90).fork(),
          _depth + 1,
        ).ldelim();
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a FromDeviceMsg message from the specified reader or buffer.
     * @function decode
     * @memberof messages.FromDeviceMsg
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.FromDeviceMsg & messages.FromDeviceMsg.$Shape} FromDeviceMsg
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    FromDeviceMsg.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.FromDeviceMsg();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.type = value;
            else delete message.type;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.message_id = value;
            else delete message.message_id;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            message.api_response = $root.messages.APIResponse.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.api_response,
            );
            message.body = 'api_response';
            continue;
          }
          case 4: {
            if (wireType !== 2) break;
            message.data = reader.bytes();
            message.body = 'data';
            continue;
          }
          case 5: {
            if (wireType !== 2) break;
            message.stream_mode_response = $root.messages.StreamModeResponse.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.stream_mode_response,
            );
            message.body = 'stream_mode_response';
            continue;
          }
          case 6: {
            if (wireType !== 2) break;
            message.mqtt_response = $root.messages.MqttResponse.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.mqtt_response,
            );
            message.body = 'mqtt_response';
            continue;
          }
          case 7: {
            if (wireType !== 2) break;
            message.mqtt_message_response = $root.messages.MqttMessageResponse.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.mqtt_message_response,
            );
            message.body = 'mqtt_message_response';
            continue;
          }
          case 8: {
            if (wireType !== 2) break;
            message.mqtt_message = $root.messages.MqttMessage.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.mqtt_message,
            );
            message.body = 'mqtt_message';
            continue;
          }
          case 9: {
            if (wireType !== 2) break;
            message.error = $root.messages.Error.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.error,
            );
            message.body = 'error';
            continue;
          }
          case 10: {
            if (wireType !== 2) break;
            message.video_broadcaster_response = $root.messages.VideoBroadcaster.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.video_broadcaster_response,
            );
            message.body = 'video_broadcaster_response';
            continue;
          }
          case 11: {
            if (wireType !== 2) break;
            message.download_report_response = $root.messages.DownloadReportResponse.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.download_report_response,
            );
            message.body = 'download_report_response';
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a FromDeviceMsg message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.FromDeviceMsg
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.FromDeviceMsg} FromDeviceMsg
     */
    FromDeviceMsg.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.FromDeviceMsg) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.FromDeviceMsg: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.FromDeviceMsg();
      if (object.type != null)
        if (typeof object.type !== 'string' || object.type.length)
          message.type = $String(object.type);
      if (object.message_id != null)
        if (typeof object.message_id !== 'string' || object.message_id.length)
          message.message_id = $String(object.message_id);
      if (object.api_response != null) {
        if (!$util.isObject(object.api_response))
          throw $TypeError('.messages.FromDeviceMsg.api_response: object expected');
        message.api_response = $root.messages.APIResponse.fromObject(
          object.api_response,
          _depth + 1,
        );
      }
      if (object.data != null)
        if (typeof object.data === 'string')
          $util.base64.decode(
            object.data,
            (message.data = $util.newBuffer($util.base64.length(object.data))),
            0,
          );
        else if (object.data.length >= 0) message.data = object.data;
      if (object.stream_mode_response != null) {
        if (!$util.isObject(object.stream_mode_response))
          throw $TypeError('.messages.FromDeviceMsg.stream_mode_response: object expected');
        message.stream_mode_response = $root.messages.StreamModeResponse.fromObject(
          object.stream_mode_response,
          _depth + 1,
        );
      }
      if (object.mqtt_response != null) {
        if (!$util.isObject(object.mqtt_response))
          throw $TypeError('.messages.FromDeviceMsg.mqtt_response: object expected');
        message.mqtt_response = $root.messages.MqttResponse.fromObject(
          object.mqtt_response,
          _depth + 1,
        );
      }
      if (object.mqtt_message_response != null) {
        if (!$util.isObject(object.mqtt_message_response))
          throw $TypeError('.messages.FromDeviceMsg.mqtt_message_response: object expected');
        message.mqtt_message_response = $root.messages.MqttMessageResponse.fromObject(
          object.mqtt_message_response,
          _depth + 1,
        );
      }
      if (object.mqtt_message != null) {
        if (!$util.isObject(object.mqtt_message))
          throw $TypeError('.messages.FromDeviceMsg.mqtt_message: object expected');
        message.mqtt_message = $root.messages.MqttMessage.fromObject(
          object.mqtt_message,
          _depth + 1,
        );
      }
      if (object.error != null) {
        if (!$util.isObject(object.error))
          throw $TypeError('.messages.FromDeviceMsg.error: object expected');
        message.error = $root.messages.Error.fromObject(object.error, _depth + 1);
      }
      if (object.video_broadcaster_response != null) {
        if (!$util.isObject(object.video_broadcaster_response))
          throw $TypeError('.messages.FromDeviceMsg.video_broadcaster_response: object expected');
        message.video_broadcaster_response = $root.messages.VideoBroadcaster.fromObject(
          object.video_broadcaster_response,
          _depth + 1,
        );
      }
      if (object.download_report_response != null) {
        if (!$util.isObject(object.download_report_response))
          throw $TypeError('.messages.FromDeviceMsg.download_report_response: object expected');
        message.download_report_response = $root.messages.DownloadReportResponse.fromObject(
          object.download_report_response,
          _depth + 1,
        );
      }
      return message;
    };

    /**
     * Creates a plain object from a FromDeviceMsg message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.FromDeviceMsg
     * @static
     * @param {messages.FromDeviceMsg} message FromDeviceMsg
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    FromDeviceMsg.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.type = '';
        object.message_id = '';
      }
      if (message.type != null && $Object.hasOwnProperty.call(message, 'type'))
        object.type = message.type;
      if (message.message_id != null && $Object.hasOwnProperty.call(message, 'message_id'))
        object.message_id = message.message_id;
      if (message.api_response != null && $Object.hasOwnProperty.call(message, 'api_response')) {
        object.api_response = $root.messages.APIResponse.toObject(
          message.api_response,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'api_response';
      }
      if (message.data != null && $Object.hasOwnProperty.call(message, 'data')) {
        object.data =
          options.bytes === $String
            ? $util.base64.encode(message.data, 0, message.data.length)
            : options.bytes === $Array
              ? $Array.prototype.slice.call(message.data)
              : message.data;
        if (options.oneofs) object.body = 'data';
      }
      if (
        message.stream_mode_response != null &&
        $Object.hasOwnProperty.call(message, 'stream_mode_response')
      ) {
        object.stream_mode_response = $root.messages.StreamModeResponse.toObject(
          message.stream_mode_response,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'stream_mode_response';
      }
      if (message.mqtt_response != null && $Object.hasOwnProperty.call(message, 'mqtt_response')) {
        object.mqtt_response = $root.messages.MqttResponse.toObject(
          message.mqtt_response,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'mqtt_response';
      }
      if (
        message.mqtt_message_response != null &&
        $Object.hasOwnProperty.call(message, 'mqtt_message_response')
      ) {
        object.mqtt_message_response = $root.messages.MqttMessageResponse.toObject(
          message.mqtt_message_response,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'mqtt_message_response';
      }
      if (message.mqtt_message != null && $Object.hasOwnProperty.call(message, 'mqtt_message')) {
        object.mqtt_message = $root.messages.MqttMessage.toObject(
          message.mqtt_message,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'mqtt_message';
      }
      if (message.error != null && $Object.hasOwnProperty.call(message, 'error')) {
        object.error = $root.messages.Error.toObject(message.error, options, _depth + 1);
        if (options.oneofs) object.body = 'error';
      }
      if (
        message.video_broadcaster_response != null &&
        $Object.hasOwnProperty.call(message, 'video_broadcaster_response')
      ) {
        object.video_broadcaster_response = $root.messages.VideoBroadcaster.toObject(
          message.video_broadcaster_response,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'video_broadcaster_response';
      }
      if (
        message.download_report_response != null &&
        $Object.hasOwnProperty.call(message, 'download_report_response')
      ) {
        object.download_report_response = $root.messages.DownloadReportResponse.toObject(
          message.download_report_response,
          options,
          _depth + 1,
        );
        if (options.oneofs) object.body = 'download_report_response';
      }
      return object;
    };

    /**
     * Converts this FromDeviceMsg to JSON.
     * @function toJSON
     * @memberof messages.FromDeviceMsg
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    FromDeviceMsg.prototype.toJSON = function () {
      return FromDeviceMsg.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for FromDeviceMsg
     * @function getTypeUrl
     * @memberof messages.FromDeviceMsg
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    FromDeviceMsg.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.FromDeviceMsg';
    };

    return FromDeviceMsg;
  })();

  messages.APIRequest = (function () {
    /**
     * Properties of a APIRequest.
     * @typedef {Object} messages.APIRequest.$Properties
     * @property {string|null} [method] APIRequest method
     * @property {string|null} [url] APIRequest url
     * @property {string|null} [query] APIRequest query
     * @property {Uint8Array|null} [body] APIRequest body
     * @property {Object.<string,string>|null} [headers] APIRequest headers
     * @property {Object.<string,string>|null} [cookies] APIRequest cookies
     * @property {boolean|null} [accept_parts] APIRequest accept_parts
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a APIRequest.
     * @memberof messages
     * @interface IAPIRequest
     * @augments messages.APIRequest.$Properties
     * @deprecated Use messages.APIRequest.$Properties instead.
     */

    /**
     * Shape of a APIRequest.
     * @typedef {messages.APIRequest.$Properties} messages.APIRequest.$Shape
     */

    /**
     * Constructs a new APIRequest.
     * @memberof messages
     * @classdesc Represents a APIRequest.
     * @constructor
     * @param {messages.APIRequest.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const APIRequest = function (properties) {
      this.headers = {};
      this.cookies = {};
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * APIRequest method.
     * @member {string} method
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.method = '';

    /**
     * APIRequest url.
     * @member {string} url
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.url = '';

    /**
     * APIRequest query.
     * @member {string|null|undefined} query
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.query = null;

    /**
     * APIRequest body.
     * @member {Uint8Array|null|undefined} body
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.body = null;

    /**
     * APIRequest headers.
     * @member {Object.<string,string>} headers
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.headers = $util.emptyObject;

    /**
     * APIRequest cookies.
     * @member {Object.<string,string>} cookies
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.cookies = $util.emptyObject;

    /**
     * APIRequest accept_parts.
     * @member {boolean|null|undefined} accept_parts
     * @memberof messages.APIRequest
     * @instance
     */
    APIRequest.prototype.accept_parts = null;

    // OneOf field names bound to virtual getters and setters
    let $oneOfFields;

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(APIRequest.prototype, '_query', {
      get: $util.oneOfGetter(($oneOfFields = ['query'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(APIRequest.prototype, '_body', {
      get: $util.oneOfGetter(($oneOfFields = ['body'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(APIRequest.prototype, '_accept_parts', {
      get: $util.oneOfGetter(($oneOfFields = ['accept_parts'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    /**
     * Encodes the specified APIRequest message. Does not implicitly {@link messages.APIRequest.verify|verify} messages.
     * @function encode
     * @memberof messages.APIRequest
     * @static
     * @param {messages.APIRequest.$Properties} message APIRequest message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    APIRequest.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.method != null &&
        $Object.hasOwnProperty.call(message, 'method') &&
        message.method !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.method);
      if (message.url != null && $Object.hasOwnProperty.call(message, 'url') && message.url !== '')
        writer.uint32(/* id 2, wireType 2 =*/ 18).string(message.url);
      if (message.query != null && $Object.hasOwnProperty.call(message, 'query'))
        writer.uint32(/* id 3, wireType 2 =*/ 26).string(message.query);
      if (message.body != null && $Object.hasOwnProperty.call(message, 'body'))
        writer.uint32(/* id 4, wireType 2 =*/ 34).bytes(message.body);
      if (message.headers != null && $Object.hasOwnProperty.call(message, 'headers'))
        for (let keys = $Object.keys(message.headers), i = 0; i < keys.length; ++i)
          writer
            .uint32(/* id 5, wireType 2 =*/ 42)
            .fork()
            .uint32(/* id 1, wireType 2 =*/ 10)
            .string(keys[i])
            .uint32(/* id 2, wireType 2 =*/ 18)
            .string(message.headers[keys[i]])
            .ldelim();
      if (message.cookies != null && $Object.hasOwnProperty.call(message, 'cookies'))
        for (let keys = $Object.keys(message.cookies), i = 0; i < keys.length; ++i)
          writer
            .uint32(/* id 6, wireType 2 =*/ 50)
            .fork()
            .uint32(/* id 1, wireType 2 =*/ 10)
            .string(keys[i])
            .uint32(/* id 2, wireType 2 =*/ 18)
            .string(message.cookies[keys[i]])
            .ldelim();
      if (message.accept_parts != null && $Object.hasOwnProperty.call(message, 'accept_parts'))
        writer.uint32(/* id 8, wireType 0 =*/ 64).bool(message.accept_parts);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a APIRequest message from the specified reader or buffer.
     * @function decode
     * @memberof messages.APIRequest
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.APIRequest & messages.APIRequest.$Shape} APIRequest
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    APIRequest.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, key, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.APIRequest();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.method = value;
            else delete message.method;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.url = value;
            else delete message.url;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            message.query = reader.stringVerify();
            message._query = 'query';
            continue;
          }
          case 4: {
            if (wireType !== 2) break;
            message.body = reader.bytes();
            message._body = 'body';
            continue;
          }
          case 5: {
            if (wireType !== 2) break;
            if (message.headers === $util.emptyObject) message.headers = {};
            let end2 = reader.size() + reader.pos;
            if (end2 > reader.len) throw $RangeError('index out of range');
            reader.len = end2;
            key = '';
            value = '';
            while (reader.pos < end2) {
              let tag2 = reader.tag();
              wireType = tag2 & 7;
              switch ((tag2 >>>= 3)) {
                case 1:
                  if (wireType !== 2) break;
                  key = reader.stringVerify();
                  continue;
                case 2:
                  if (wireType !== 2) break;
                  value = reader.stringVerify();
                  continue;
              }
              reader.skipType(wireType, _depth, tag2);
            }
            if (reader.pos !== end2) throw $RangeError('index out of range');
            reader.len = end;
            if (key === '__proto__') $util.makeProp(message.headers, key);
            message.headers[key] = value;
            continue;
          }
          case 6: {
            if (wireType !== 2) break;
            if (message.cookies === $util.emptyObject) message.cookies = {};
            let end2 = reader.size() + reader.pos;
            if (end2 > reader.len) throw $RangeError('index out of range');
            reader.len = end2;
            key = '';
            value = '';
            while (reader.pos < end2) {
              let tag2 = reader.tag();
              wireType = tag2 & 7;
              switch ((tag2 >>>= 3)) {
                case 1:
                  if (wireType !== 2) break;
                  key = reader.stringVerify();
                  continue;
                case 2:
                  if (wireType !== 2) break;
                  value = reader.stringVerify();
                  continue;
              }
              reader.skipType(wireType, _depth, tag2);
            }
            if (reader.pos !== end2) throw $RangeError('index out of range');
            reader.len = end;
            if (key === '__proto__') $util.makeProp(message.cookies, key);
            message.cookies[key] = value;
            continue;
          }
          case 8: {
            if (wireType !== 0) break;
            message.accept_parts = reader.bool();
            message._accept_parts = 'accept_parts';
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a APIRequest message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.APIRequest
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.APIRequest} APIRequest
     */
    APIRequest.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.APIRequest) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.APIRequest: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.APIRequest();
      if (object.method != null)
        if (typeof object.method !== 'string' || object.method.length)
          message.method = $String(object.method);
      if (object.url != null)
        if (typeof object.url !== 'string' || object.url.length) message.url = $String(object.url);
      if (object.query != null) message.query = $String(object.query);
      if (object.body != null)
        if (typeof object.body === 'string')
          $util.base64.decode(
            object.body,
            (message.body = $util.newBuffer($util.base64.length(object.body))),
            0,
          );
        else if (object.body.length >= 0) message.body = object.body;
      if (object.headers) {
        if (!$util.isObject(object.headers))
          throw $TypeError('.messages.APIRequest.headers: object expected');
        message.headers = {};
        for (let keys = $Object.keys(object.headers), i = 0; i < keys.length; ++i) {
          if (keys[i] === '__proto__') $util.makeProp(message.headers, keys[i]);
          message.headers[keys[i]] = $String(object.headers[keys[i]]);
        }
      }
      if (object.cookies) {
        if (!$util.isObject(object.cookies))
          throw $TypeError('.messages.APIRequest.cookies: object expected');
        message.cookies = {};
        for (let keys = $Object.keys(object.cookies), i = 0; i < keys.length; ++i) {
          if (keys[i] === '__proto__') $util.makeProp(message.cookies, keys[i]);
          message.cookies[keys[i]] = $String(object.cookies[keys[i]]);
        }
      }
      if (object.accept_parts != null) message.accept_parts = $Boolean(object.accept_parts);
      return message;
    };

    /**
     * Creates a plain object from a APIRequest message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.APIRequest
     * @static
     * @param {messages.APIRequest} message APIRequest
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    APIRequest.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.objects || options.defaults) {
        object.headers = {};
        object.cookies = {};
      }
      if (options.defaults) {
        object.method = '';
        object.url = '';
      }
      if (message.method != null && $Object.hasOwnProperty.call(message, 'method'))
        object.method = message.method;
      if (message.url != null && $Object.hasOwnProperty.call(message, 'url'))
        object.url = message.url;
      if (message.query != null && $Object.hasOwnProperty.call(message, 'query'))
        object.query = message.query;
      if (message.body != null && $Object.hasOwnProperty.call(message, 'body'))
        object.body =
          options.bytes === $String
            ? $util.base64.encode(message.body, 0, message.body.length)
            : options.bytes === $Array
              ? $Array.prototype.slice.call(message.body)
              : message.body;
      let keys2;
      if (message.headers && (keys2 = $Object.keys(message.headers)).length) {
        object.headers = {};
        for (let j = 0; j < keys2.length; ++j) {
          if (keys2[j] === '__proto__') $util.makeProp(object.headers, keys2[j]);
          object.headers[keys2[j]] = message.headers[keys2[j]];
        }
      }
      if (message.cookies && (keys2 = $Object.keys(message.cookies)).length) {
        object.cookies = {};
        for (let j = 0; j < keys2.length; ++j) {
          if (keys2[j] === '__proto__') $util.makeProp(object.cookies, keys2[j]);
          object.cookies[keys2[j]] = message.cookies[keys2[j]];
        }
      }
      if (message.accept_parts != null && $Object.hasOwnProperty.call(message, 'accept_parts'))
        object.accept_parts = message.accept_parts;
      return object;
    };

    /**
     * Converts this APIRequest to JSON.
     * @function toJSON
     * @memberof messages.APIRequest
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    APIRequest.prototype.toJSON = function () {
      return APIRequest.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for APIRequest
     * @function getTypeUrl
     * @memberof messages.APIRequest
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    APIRequest.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.APIRequest';
    };

    return APIRequest;
  })();

  messages.APIResponse = (function () {
    /**
     * Properties of a APIResponse.
     * @typedef {Object} messages.APIResponse.$Properties
     * @property {number|null} [status] APIResponse status
     * @property {Uint8Array|null} [body] APIResponse body
     * @property {Object.<string,string>|null} [headers] APIResponse headers
     * @property {number|null} [part] APIResponse part
     * @property {number|null} [parts] APIResponse parts
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a APIResponse.
     * @memberof messages
     * @interface IAPIResponse
     * @augments messages.APIResponse.$Properties
     * @deprecated Use messages.APIResponse.$Properties instead.
     */

    /**
     * Shape of a APIResponse.
     * @typedef {messages.APIResponse.$Properties} messages.APIResponse.$Shape
     */

    /**
     * Constructs a new APIResponse.
     * @memberof messages
     * @classdesc Represents a APIResponse.
     * @constructor
     * @param {messages.APIResponse.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const APIResponse = function (properties) {
      this.headers = {};
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * APIResponse status.
     * @member {number} status
     * @memberof messages.APIResponse
     * @instance
     */
    APIResponse.prototype.status = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * APIResponse body.
     * @member {Uint8Array} body
     * @memberof messages.APIResponse
     * @instance
     */
    APIResponse.prototype.body = $util.newBuffer([]);

    /**
     * APIResponse headers.
     * @member {Object.<string,string>} headers
     * @memberof messages.APIResponse
     * @instance
     */
    APIResponse.prototype.headers = $util.emptyObject;

    /**
     * APIResponse part.
     * @member {number} part
     * @memberof messages.APIResponse
     * @instance
     */
    APIResponse.prototype.part = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * APIResponse parts.
     * @member {number} parts
     * @memberof messages.APIResponse
     * @instance
     */
    APIResponse.prototype.parts = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * Encodes the specified APIResponse message. Does not implicitly {@link messages.APIResponse.verify|verify} messages.
     * @function encode
     * @memberof messages.APIResponse
     * @static
     * @param {messages.APIResponse.$Properties} message APIResponse message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    APIResponse.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.status != null &&
        $Object.hasOwnProperty.call(message, 'status') &&
        (typeof message.status === 'object'
          ? message.status.low || message.status.high
          : message.status !== 0)
      )
        writer.uint32(/* id 1, wireType 0 =*/ 8).int64(message.status);
      if (
        message.body != null &&
        $Object.hasOwnProperty.call(message, 'body') &&
        message.body.length
      )
        writer.uint32(/* id 2, wireType 2 =*/ 18).bytes(message.body);
      if (message.headers != null && $Object.hasOwnProperty.call(message, 'headers'))
        for (let keys = $Object.keys(message.headers), i = 0; i < keys.length; ++i)
          writer
            .uint32(/* id 3, wireType 2 =*/ 26)
            .fork()
            .uint32(/* id 1, wireType 2 =*/ 10)
            .string(keys[i])
            .uint32(/* id 2, wireType 2 =*/ 18)
            .string(message.headers[keys[i]])
            .ldelim();
      if (
        message.part != null &&
        $Object.hasOwnProperty.call(message, 'part') &&
        (typeof message.part === 'object'
          ? message.part.low || message.part.high
          : message.part !== 0)
      )
        writer.uint32(/* id 4, wireType 0 =*/ 32).int64(message.part);
      if (
        message.parts != null &&
        $Object.hasOwnProperty.call(message, 'parts') &&
        (typeof message.parts === 'object'
          ? message.parts.low || message.parts.high
          : message.parts !== 0)
      )
        writer.uint32(/* id 5, wireType 0 =*/ 40).int64(message.parts);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a APIResponse message from the specified reader or buffer.
     * @function decode
     * @memberof messages.APIResponse
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.APIResponse & messages.APIResponse.$Shape} APIResponse
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    APIResponse.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, key, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.APIResponse();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.status = value;
            else delete message.status;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            if ((value = reader.bytes()).length) message.body = value;
            else delete message.body;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            if (message.headers === $util.emptyObject) message.headers = {};
            let end2 = reader.size() + reader.pos;
            if (end2 > reader.len) throw $RangeError('index out of range');
            reader.len = end2;
            key = '';
            value = '';
            while (reader.pos < end2) {
              let tag2 = reader.tag();
              wireType = tag2 & 7;
              switch ((tag2 >>>= 3)) {
                case 1:
                  if (wireType !== 2) break;
                  key = reader.stringVerify();
                  continue;
                case 2:
                  if (wireType !== 2) break;
                  value = reader.stringVerify();
                  continue;
              }
              reader.skipType(wireType, _depth, tag2);
            }
            if (reader.pos !== end2) throw $RangeError('index out of range');
            reader.len = end;
            if (key === '__proto__') $util.makeProp(message.headers, key);
            message.headers[key] = value;
            continue;
          }
          case 4: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.part = value;
            else delete message.part;
            continue;
          }
          case 5: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.parts = value;
            else delete message.parts;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a APIResponse message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.APIResponse
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.APIResponse} APIResponse
     */
    APIResponse.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.APIResponse) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.APIResponse: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.APIResponse();
      if (object.status != null)
        if (
          typeof object.status === 'object'
            ? object.status.low || object.status.high
            : $Number(object.status) !== 0
        )
          if ($util.Long) message.status = $util.Long.fromValue(object.status, false);
          else if (typeof object.status === 'string') message.status = $parseInt(object.status, 10);
          else if (typeof object.status === 'number') message.status = object.status;
          else if (typeof object.status === 'object')
            message.status = new $util.LongBits(
              object.status.low >>> 0,
              object.status.high >>> 0,
            ).toNumber();
      if (object.body != null)
        if (object.body.length)
          if (typeof object.body === 'string')
            $util.base64.decode(
              object.body,
              (message.body = $util.newBuffer($util.base64.length(object.body))),
              0,
            );
          else if (object.body.length >= 0) message.body = object.body;
      if (object.headers) {
        if (!$util.isObject(object.headers))
          throw $TypeError('.messages.APIResponse.headers: object expected');
        message.headers = {};
        for (let keys = $Object.keys(object.headers), i = 0; i < keys.length; ++i) {
          if (keys[i] === '__proto__') $util.makeProp(message.headers, keys[i]);
          message.headers[keys[i]] = $String(object.headers[keys[i]]);
        }
      }
      if (object.part != null)
        if (
          typeof object.part === 'object'
            ? object.part.low || object.part.high
            : $Number(object.part) !== 0
        )
          if ($util.Long) message.part = $util.Long.fromValue(object.part, false);
          else if (typeof object.part === 'string') message.part = $parseInt(object.part, 10);
          else if (typeof object.part === 'number') message.part = object.part;
          else if (typeof object.part === 'object')
            message.part = new $util.LongBits(
              object.part.low >>> 0,
              object.part.high >>> 0,
            ).toNumber();
      if (object.parts != null)
        if (
          typeof object.parts === 'object'
            ? object.parts.low || object.parts.high
            : $Number(object.parts) !== 0
        )
          if ($util.Long) message.parts = $util.Long.fromValue(object.parts, false);
          else if (typeof object.parts === 'string') message.parts = $parseInt(object.parts, 10);
          else if (typeof object.parts === 'number') message.parts = object.parts;
          else if (typeof object.parts === 'object')
            message.parts = new $util.LongBits(
              object.parts.low >>> 0,
              object.parts.high >>> 0,
            ).toNumber();
      return message;
    };

    /**
     * Creates a plain object from a APIResponse message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.APIResponse
     * @static
     * @param {messages.APIResponse} message APIResponse
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    APIResponse.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.objects || options.defaults) object.headers = {};
      if (options.defaults) {
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.status =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.status =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        if (options.bytes === $String) object.body = '';
        else {
          object.body = [];
          if (options.bytes !== $Array) object.body = $util.newBuffer(object.body);
        }
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.part =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.part =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.parts =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.parts =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
      }
      if (message.status != null && $Object.hasOwnProperty.call(message, 'status'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.status =
            typeof message.status === 'number'
              ? $BigInt(message.status)
              : $util.Long.fromBits(
                  message.status.low >>> 0,
                  message.status.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.status === 'number')
          object.status = options.longs === $String ? $String(message.status) : message.status;
        else
          object.status =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.status)
              : options.longs === $Number
                ? new $util.LongBits(message.status.low >>> 0, message.status.high >>> 0).toNumber()
                : message.status;
      if (message.body != null && $Object.hasOwnProperty.call(message, 'body'))
        object.body =
          options.bytes === $String
            ? $util.base64.encode(message.body, 0, message.body.length)
            : options.bytes === $Array
              ? $Array.prototype.slice.call(message.body)
              : message.body;
      let keys2;
      if (message.headers && (keys2 = $Object.keys(message.headers)).length) {
        object.headers = {};
        for (let j = 0; j < keys2.length; ++j) {
          if (keys2[j] === '__proto__') $util.makeProp(object.headers, keys2[j]);
          object.headers[keys2[j]] = message.headers[keys2[j]];
        }
      }
      if (message.part != null && $Object.hasOwnProperty.call(message, 'part'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.part =
            typeof message.part === 'number'
              ? $BigInt(message.part)
              : $util.Long.fromBits(
                  message.part.low >>> 0,
                  message.part.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.part === 'number')
          object.part = options.longs === $String ? $String(message.part) : message.part;
        else
          object.part =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.part)
              : options.longs === $Number
                ? new $util.LongBits(message.part.low >>> 0, message.part.high >>> 0).toNumber()
                : message.part;
      if (message.parts != null && $Object.hasOwnProperty.call(message, 'parts'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.parts =
            typeof message.parts === 'number'
              ? $BigInt(message.parts)
              : $util.Long.fromBits(
                  message.parts.low >>> 0,
                  message.parts.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.parts === 'number')
          object.parts = options.longs === $String ? $String(message.parts) : message.parts;
        else
          object.parts =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.parts)
              : options.longs === $Number
                ? new $util.LongBits(message.parts.low >>> 0, message.parts.high >>> 0).toNumber()
                : message.parts;
      return object;
    };

    /**
     * Converts this APIResponse to JSON.
     * @function toJSON
     * @memberof messages.APIResponse
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    APIResponse.prototype.toJSON = function () {
      return APIResponse.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for APIResponse
     * @function getTypeUrl
     * @memberof messages.APIResponse
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    APIResponse.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.APIResponse';
    };

    return APIResponse;
  })();

  messages.StreamModeRequest = (function () {
    /**
     * Properties of a StreamModeRequest.
     * @typedef {Object} messages.StreamModeRequest.$Properties
     * @property {string|null} [rtsp_url] StreamModeRequest rtsp_url
     * @property {number|null} [camera_id] StreamModeRequest camera_id
     * @property {string|null} [mode] StreamModeRequest mode
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a StreamModeRequest.
     * @memberof messages
     * @interface IStreamModeRequest
     * @augments messages.StreamModeRequest.$Properties
     * @deprecated Use messages.StreamModeRequest.$Properties instead.
     */

    /**
     * Shape of a StreamModeRequest.
     * @typedef {messages.StreamModeRequest.$Properties} messages.StreamModeRequest.$Shape
     */

    /**
     * Constructs a new StreamModeRequest.
     * @memberof messages
     * @classdesc Represents a StreamModeRequest.
     * @constructor
     * @param {messages.StreamModeRequest.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const StreamModeRequest = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * StreamModeRequest rtsp_url.
     * @member {string} rtsp_url
     * @memberof messages.StreamModeRequest
     * @instance
     */
    StreamModeRequest.prototype.rtsp_url = '';

    /**
     * StreamModeRequest camera_id.
     * @member {number} camera_id
     * @memberof messages.StreamModeRequest
     * @instance
     */
    StreamModeRequest.prototype.camera_id = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * StreamModeRequest mode.
     * @member {string|null|undefined} mode
     * @memberof messages.StreamModeRequest
     * @instance
     */
    StreamModeRequest.prototype.mode = null;

    // OneOf field names bound to virtual getters and setters
    let $oneOfFields;

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(StreamModeRequest.prototype, '_mode', {
      get: $util.oneOfGetter(($oneOfFields = ['mode'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    /**
     * Encodes the specified StreamModeRequest message. Does not implicitly {@link messages.StreamModeRequest.verify|verify} messages.
     * @function encode
     * @memberof messages.StreamModeRequest
     * @static
     * @param {messages.StreamModeRequest.$Properties} message StreamModeRequest message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    StreamModeRequest.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.rtsp_url != null &&
        $Object.hasOwnProperty.call(message, 'rtsp_url') &&
        message.rtsp_url !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.rtsp_url);
      if (
        message.camera_id != null &&
        $Object.hasOwnProperty.call(message, 'camera_id') &&
        (typeof message.camera_id === 'object'
          ? message.camera_id.low || message.camera_id.high
          : message.camera_id !== 0)
      )
        writer.uint32(/* id 2, wireType 0 =*/ 16).int64(message.camera_id);
      if (message.mode != null && $Object.hasOwnProperty.call(message, 'mode'))
        writer.uint32(/* id 3, wireType 2 =*/ 26).string(message.mode);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a StreamModeRequest message from the specified reader or buffer.
     * @function decode
     * @memberof messages.StreamModeRequest
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.StreamModeRequest & messages.StreamModeRequest.$Shape} StreamModeRequest
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    StreamModeRequest.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.StreamModeRequest();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.rtsp_url = value;
            else delete message.rtsp_url;
            continue;
          }
          case 2: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.camera_id = value;
            else delete message.camera_id;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            message.mode = reader.stringVerify();
            message._mode = 'mode';
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a StreamModeRequest message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.StreamModeRequest
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.StreamModeRequest} StreamModeRequest
     */
    StreamModeRequest.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.StreamModeRequest) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.StreamModeRequest: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.StreamModeRequest();
      if (object.rtsp_url != null)
        if (typeof object.rtsp_url !== 'string' || object.rtsp_url.length)
          message.rtsp_url = $String(object.rtsp_url);
      if (object.camera_id != null)
        if (
          typeof object.camera_id === 'object'
            ? object.camera_id.low || object.camera_id.high
            : $Number(object.camera_id) !== 0
        )
          if ($util.Long) message.camera_id = $util.Long.fromValue(object.camera_id, false);
          else if (typeof object.camera_id === 'string')
            message.camera_id = $parseInt(object.camera_id, 10);
          else if (typeof object.camera_id === 'number') message.camera_id = object.camera_id;
          else if (typeof object.camera_id === 'object')
            message.camera_id = new $util.LongBits(
              object.camera_id.low >>> 0,
              object.camera_id.high >>> 0,
            ).toNumber();
      if (object.mode != null) message.mode = $String(object.mode);
      return message;
    };

    /**
     * Creates a plain object from a StreamModeRequest message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.StreamModeRequest
     * @static
     * @param {messages.StreamModeRequest} message StreamModeRequest
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    StreamModeRequest.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.rtsp_url = '';
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.camera_id =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.camera_id =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
      }
      if (message.rtsp_url != null && $Object.hasOwnProperty.call(message, 'rtsp_url'))
        object.rtsp_url = message.rtsp_url;
      if (message.camera_id != null && $Object.hasOwnProperty.call(message, 'camera_id'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.camera_id =
            typeof message.camera_id === 'number'
              ? $BigInt(message.camera_id)
              : $util.Long.fromBits(
                  message.camera_id.low >>> 0,
                  message.camera_id.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.camera_id === 'number')
          object.camera_id =
            options.longs === $String ? $String(message.camera_id) : message.camera_id;
        else
          object.camera_id =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.camera_id)
              : options.longs === $Number
                ? new $util.LongBits(
                    message.camera_id.low >>> 0,
                    message.camera_id.high >>> 0,
                  ).toNumber()
                : message.camera_id;
      if (message.mode != null && $Object.hasOwnProperty.call(message, 'mode'))
        object.mode = message.mode;
      return object;
    };

    /**
     * Converts this StreamModeRequest to JSON.
     * @function toJSON
     * @memberof messages.StreamModeRequest
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    StreamModeRequest.prototype.toJSON = function () {
      return StreamModeRequest.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for StreamModeRequest
     * @function getTypeUrl
     * @memberof messages.StreamModeRequest
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    StreamModeRequest.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.StreamModeRequest';
    };

    return StreamModeRequest;
  })();

  messages.StreamModeResponse = (function () {
    /**
     * Properties of a StreamModeResponse.
     * @typedef {Object} messages.StreamModeResponse.$Properties
     * @property {string|null} [rtsp_url] StreamModeResponse rtsp_url
     * @property {number|null} [camera_id] StreamModeResponse camera_id
     * @property {string|null} [mode] StreamModeResponse mode
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a StreamModeResponse.
     * @memberof messages
     * @interface IStreamModeResponse
     * @augments messages.StreamModeResponse.$Properties
     * @deprecated Use messages.StreamModeResponse.$Properties instead.
     */

    /**
     * Shape of a StreamModeResponse.
     * @typedef {messages.StreamModeResponse.$Properties} messages.StreamModeResponse.$Shape
     */

    /**
     * Constructs a new StreamModeResponse.
     * @memberof messages
     * @classdesc Represents a StreamModeResponse.
     * @constructor
     * @param {messages.StreamModeResponse.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const StreamModeResponse = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * StreamModeResponse rtsp_url.
     * @member {string} rtsp_url
     * @memberof messages.StreamModeResponse
     * @instance
     */
    StreamModeResponse.prototype.rtsp_url = '';

    /**
     * StreamModeResponse camera_id.
     * @member {number} camera_id
     * @memberof messages.StreamModeResponse
     * @instance
     */
    StreamModeResponse.prototype.camera_id = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * StreamModeResponse mode.
     * @member {string} mode
     * @memberof messages.StreamModeResponse
     * @instance
     */
    StreamModeResponse.prototype.mode = '';

    /**
     * Encodes the specified StreamModeResponse message. Does not implicitly {@link messages.StreamModeResponse.verify|verify} messages.
     * @function encode
     * @memberof messages.StreamModeResponse
     * @static
     * @param {messages.StreamModeResponse.$Properties} message StreamModeResponse message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    StreamModeResponse.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.rtsp_url != null &&
        $Object.hasOwnProperty.call(message, 'rtsp_url') &&
        message.rtsp_url !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.rtsp_url);
      if (
        message.camera_id != null &&
        $Object.hasOwnProperty.call(message, 'camera_id') &&
        (typeof message.camera_id === 'object'
          ? message.camera_id.low || message.camera_id.high
          : message.camera_id !== 0)
      )
        writer.uint32(/* id 2, wireType 0 =*/ 16).int64(message.camera_id);
      if (
        message.mode != null &&
        $Object.hasOwnProperty.call(message, 'mode') &&
        message.mode !== ''
      )
        writer.uint32(/* id 3, wireType 2 =*/ 26).string(message.mode);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a StreamModeResponse message from the specified reader or buffer.
     * @function decode
     * @memberof messages.StreamModeResponse
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.StreamModeResponse & messages.StreamModeResponse.$Shape} StreamModeResponse
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    StreamModeResponse.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.StreamModeResponse();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.rtsp_url = value;
            else delete message.rtsp_url;
            continue;
          }
          case 2: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.camera_id = value;
            else delete message.camera_id;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.mode = value;
            else delete message.mode;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a StreamModeResponse message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.StreamModeResponse
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.StreamModeResponse} StreamModeResponse
     */
    StreamModeResponse.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.StreamModeResponse) return object;
      if (!$util.isObject(object))
        throw $TypeError('.messages.StreamModeResponse: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.StreamModeResponse();
      if (object.rtsp_url != null)
        if (typeof object.rtsp_url !== 'string' || object.rtsp_url.length)
          message.rtsp_url = $String(object.rtsp_url);
      if (object.camera_id != null)
        if (
          typeof object.camera_id === 'object'
            ? object.camera_id.low || object.camera_id.high
            : $Number(object.camera_id) !== 0
        )
          if ($util.Long) message.camera_id = $util.Long.fromValue(object.camera_id, false);
          else if (typeof object.camera_id === 'string')
            message.camera_id = $parseInt(object.camera_id, 10);
          else if (typeof object.camera_id === 'number') message.camera_id = object.camera_id;
          else if (typeof object.camera_id === 'object')
            message.camera_id = new $util.LongBits(
              object.camera_id.low >>> 0,
              object.camera_id.high >>> 0,
            ).toNumber();
      if (object.mode != null)
        if (typeof object.mode !== 'string' || object.mode.length)
          message.mode = $String(object.mode);
      return message;
    };

    /**
     * Creates a plain object from a StreamModeResponse message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.StreamModeResponse
     * @static
     * @param {messages.StreamModeResponse} message StreamModeResponse
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    StreamModeResponse.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.rtsp_url = '';
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.camera_id =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.camera_id =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        object.mode = '';
      }
      if (message.rtsp_url != null && $Object.hasOwnProperty.call(message, 'rtsp_url'))
        object.rtsp_url = message.rtsp_url;
      if (message.camera_id != null && $Object.hasOwnProperty.call(message, 'camera_id'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.camera_id =
            typeof message.camera_id === 'number'
              ? $BigInt(message.camera_id)
              : $util.Long.fromBits(
                  message.camera_id.low >>> 0,
                  message.camera_id.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.camera_id === 'number')
          object.camera_id =
            options.longs === $String ? $String(message.camera_id) : message.camera_id;
        else
          object.camera_id =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.camera_id)
              : options.longs === $Number
                ? new $util.LongBits(
                    message.camera_id.low >>> 0,
                    message.camera_id.high >>> 0,
                  ).toNumber()
                : message.camera_id;
      if (message.mode != null && $Object.hasOwnProperty.call(message, 'mode'))
        object.mode = message.mode;
      return object;
    };

    /**
     * Converts this StreamModeResponse to JSON.
     * @function toJSON
     * @memberof messages.StreamModeResponse
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    StreamModeResponse.prototype.toJSON = function () {
      return StreamModeResponse.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for StreamModeResponse
     * @function getTypeUrl
     * @memberof messages.StreamModeResponse
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    StreamModeResponse.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.StreamModeResponse';
    };

    return StreamModeResponse;
  })();

  messages.EventsFilter = (function () {
    /**
     * Properties of an EventsFilter.
     * @typedef {Object} messages.EventsFilter.$Properties
     * @property {number|null} [importance_level] EventsFilter importance_level
     * @property {boolean|null} [include_upper_level] EventsFilter include_upper_level
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of an EventsFilter.
     * @memberof messages
     * @interface IEventsFilter
     * @augments messages.EventsFilter.$Properties
     * @deprecated Use messages.EventsFilter.$Properties instead.
     */

    /**
     * Shape of an EventsFilter.
     * @typedef {messages.EventsFilter.$Properties} messages.EventsFilter.$Shape
     */

    /**
     * Constructs a new EventsFilter.
     * @memberof messages
     * @classdesc Represents an EventsFilter.
     * @constructor
     * @param {messages.EventsFilter.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const EventsFilter = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * EventsFilter importance_level.
     * @member {number} importance_level
     * @memberof messages.EventsFilter
     * @instance
     */
    EventsFilter.prototype.importance_level = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * EventsFilter include_upper_level.
     * @member {boolean} include_upper_level
     * @memberof messages.EventsFilter
     * @instance
     */
    EventsFilter.prototype.include_upper_level = false;

    /**
     * Encodes the specified EventsFilter message. Does not implicitly {@link messages.EventsFilter.verify|verify} messages.
     * @function encode
     * @memberof messages.EventsFilter
     * @static
     * @param {messages.EventsFilter.$Properties} message EventsFilter message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    EventsFilter.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.importance_level != null &&
        $Object.hasOwnProperty.call(message, 'importance_level') &&
        (typeof message.importance_level === 'object'
          ? message.importance_level.low || message.importance_level.high
          : message.importance_level !== 0)
      )
        writer.uint32(/* id 1, wireType 0 =*/ 8).int64(message.importance_level);
      if (
        message.include_upper_level != null &&
        $Object.hasOwnProperty.call(message, 'include_upper_level') &&
        message.include_upper_level !== false
      )
        writer.uint32(/* id 2, wireType 0 =*/ 16).bool(message.include_upper_level);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes an EventsFilter message from the specified reader or buffer.
     * @function decode
     * @memberof messages.EventsFilter
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.EventsFilter & messages.EventsFilter.$Shape} EventsFilter
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    EventsFilter.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.EventsFilter();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.importance_level = value;
            else delete message.importance_level;
            continue;
          }
          case 2: {
            if (wireType !== 0) break;
            if ((value = reader.bool())) message.include_upper_level = value;
            else delete message.include_upper_level;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates an EventsFilter message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.EventsFilter
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.EventsFilter} EventsFilter
     */
    EventsFilter.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.EventsFilter) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.EventsFilter: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.EventsFilter();
      if (object.importance_level != null)
        if (
          typeof object.importance_level === 'object'
            ? object.importance_level.low || object.importance_level.high
            : $Number(object.importance_level) !== 0
        )
          if ($util.Long)
            message.importance_level = $util.Long.fromValue(object.importance_level, false);
          else if (typeof object.importance_level === 'string')
            message.importance_level = $parseInt(object.importance_level, 10);
          else if (typeof object.importance_level === 'number')
            message.importance_level = object.importance_level;
          else if (typeof object.importance_level === 'object')
            message.importance_level = new $util.LongBits(
              object.importance_level.low >>> 0,
              object.importance_level.high >>> 0,
            ).toNumber();
      if (object.include_upper_level != null)
        if (object.include_upper_level)
          message.include_upper_level = $Boolean(object.include_upper_level);
      return message;
    };

    /**
     * Creates a plain object from an EventsFilter message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.EventsFilter
     * @static
     * @param {messages.EventsFilter} message EventsFilter
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    EventsFilter.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.importance_level =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.importance_level =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        object.include_upper_level = false;
      }
      if (
        message.importance_level != null &&
        $Object.hasOwnProperty.call(message, 'importance_level')
      )
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.importance_level =
            typeof message.importance_level === 'number'
              ? $BigInt(message.importance_level)
              : $util.Long.fromBits(
                  message.importance_level.low >>> 0,
                  message.importance_level.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.importance_level === 'number')
          object.importance_level =
            options.longs === $String
              ? $String(message.importance_level)
              : message.importance_level;
        else
          object.importance_level =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.importance_level)
              : options.longs === $Number
                ? new $util.LongBits(
                    message.importance_level.low >>> 0,
                    message.importance_level.high >>> 0,
                  ).toNumber()
                : message.importance_level;
      if (
        message.include_upper_level != null &&
        $Object.hasOwnProperty.call(message, 'include_upper_level')
      )
        object.include_upper_level = message.include_upper_level;
      return object;
    };

    /**
     * Converts this EventsFilter to JSON.
     * @function toJSON
     * @memberof messages.EventsFilter
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    EventsFilter.prototype.toJSON = function () {
      return EventsFilter.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for EventsFilter
     * @function getTypeUrl
     * @memberof messages.EventsFilter
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    EventsFilter.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.EventsFilter';
    };

    return EventsFilter;
  })();

  messages.MqttRequest = (function () {
    /**
     * Properties of a MqttRequest.
     * @typedef {Object} messages.MqttRequest.$Properties
     * @property {string|null} [action] MqttRequest action
     * @property {string|null} [topic] MqttRequest topic
     * @property {messages.EventsFilter.$Properties|null} [events_filter] MqttRequest events_filter
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a MqttRequest.
     * @memberof messages
     * @interface IMqttRequest
     * @augments messages.MqttRequest.$Properties
     * @deprecated Use messages.MqttRequest.$Properties instead.
     */

    /**
     * Shape of a MqttRequest.
     * @typedef {messages.MqttRequest.$Properties} messages.MqttRequest.$Shape
     */

    /**
     * Constructs a new MqttRequest.
     * @memberof messages
     * @classdesc Represents a MqttRequest.
     * @constructor
     * @param {messages.MqttRequest.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const MqttRequest = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * MqttRequest action.
     * @member {string} action
     * @memberof messages.MqttRequest
     * @instance
     */
    MqttRequest.prototype.action = '';

    /**
     * MqttRequest topic.
     * @member {string|null|undefined} topic
     * @memberof messages.MqttRequest
     * @instance
     */
    MqttRequest.prototype.topic = null;

    /**
     * MqttRequest events_filter.
     * @member {messages.EventsFilter.$Properties|null|undefined} events_filter
     * @memberof messages.MqttRequest
     * @instance
     */
    MqttRequest.prototype.events_filter = null;

    // OneOf field names bound to virtual getters and setters
    let $oneOfFields;

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(MqttRequest.prototype, '_topic', {
      get: $util.oneOfGetter(($oneOfFields = ['topic'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(MqttRequest.prototype, '_events_filter', {
      get: $util.oneOfGetter(($oneOfFields = ['events_filter'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    /**
     * Encodes the specified MqttRequest message. Does not implicitly {@link messages.MqttRequest.verify|verify} messages.
     * @function encode
     * @memberof messages.MqttRequest
     * @static
     * @param {messages.MqttRequest.$Properties} message MqttRequest message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    MqttRequest.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.action != null &&
        $Object.hasOwnProperty.call(message, 'action') &&
        message.action !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.action);
      if (message.topic != null && $Object.hasOwnProperty.call(message, 'topic'))
        writer.uint32(/* id 2, wireType 2 =*/ 18).string(message.topic);
      if (message.events_filter != null && $Object.hasOwnProperty.call(message, 'events_filter'))
        $root.messages.EventsFilter.encode(
          message.events_filter,
          writer.uint32(/* id 3, wireType 2 =*/ 26).fork(),
          _depth + 1,
        ).ldelim();
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a MqttRequest message from the specified reader or buffer.
     * @function decode
     * @memberof messages.MqttRequest
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.MqttRequest & messages.MqttRequest.$Shape} MqttRequest
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    MqttRequest.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.MqttRequest();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.action = value;
            else delete message.action;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            message.topic = reader.stringVerify();
            message._topic = 'topic';
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            message.events_filter = $root.messages.EventsFilter.decode(
              reader,
              reader.size(),
              $undefined,
              _depth + 1,
              message.events_filter,
            );
            message._events_filter = 'events_filter';
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a MqttRequest message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.MqttRequest
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.MqttRequest} MqttRequest
     */
    MqttRequest.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.MqttRequest) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.MqttRequest: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.MqttRequest();
      if (object.action != null)
        if (typeof object.action !== 'string' || object.action.length)
          message.action = $String(object.action);
      if (object.topic != null) message.topic = $String(object.topic);
      if (object.events_filter != null) {
        if (!$util.isObject(object.events_filter))
          throw $TypeError('.messages.MqttRequest.events_filter: object expected');
        message.events_filter = $root.messages.EventsFilter.fromObject(
          object.events_filter,
          _depth + 1,
        );
      }
      return message;
    };

    /**
     * Creates a plain object from a MqttRequest message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.MqttRequest
     * @static
     * @param {messages.MqttRequest} message MqttRequest
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    MqttRequest.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) object.action = '';
      if (message.action != null && $Object.hasOwnProperty.call(message, 'action'))
        object.action = message.action;
      if (message.topic != null && $Object.hasOwnProperty.call(message, 'topic'))
        object.topic = message.topic;
      if (message.events_filter != null && $Object.hasOwnProperty.call(message, 'events_filter'))
        object.events_filter = $root.messages.EventsFilter.toObject(
          message.events_filter,
          options,
          _depth + 1,
        );
      return object;
    };

    /**
     * Converts this MqttRequest to JSON.
     * @function toJSON
     * @memberof messages.MqttRequest
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    MqttRequest.prototype.toJSON = function () {
      return MqttRequest.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for MqttRequest
     * @function getTypeUrl
     * @memberof messages.MqttRequest
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    MqttRequest.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.MqttRequest';
    };

    return MqttRequest;
  })();

  messages.MqttResponse = (function () {
    /**
     * Properties of a MqttResponse.
     * @typedef {Object} messages.MqttResponse.$Properties
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a MqttResponse.
     * @memberof messages
     * @interface IMqttResponse
     * @augments messages.MqttResponse.$Properties
     * @deprecated Use messages.MqttResponse.$Properties instead.
     */

    /**
     * Shape of a MqttResponse.
     * @typedef {messages.MqttResponse.$Properties} messages.MqttResponse.$Shape
     */

    /**
     * Constructs a new MqttResponse.
     * @memberof messages
     * @classdesc Represents a MqttResponse.
     * @constructor
     * @param {messages.MqttResponse.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const MqttResponse = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * Encodes the specified MqttResponse message. Does not implicitly {@link messages.MqttResponse.verify|verify} messages.
     * @function encode
     * @memberof messages.MqttResponse
     * @static
     * @param {messages.MqttResponse.$Properties} message MqttResponse message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    MqttResponse.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a MqttResponse message from the specified reader or buffer.
     * @function decode
     * @memberof messages.MqttResponse
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.MqttResponse & messages.MqttResponse.$Shape} MqttResponse
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    MqttResponse.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.MqttResponse();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        reader.skipType(tag & 7, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a MqttResponse message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.MqttResponse
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.MqttResponse} MqttResponse
     */
    MqttResponse.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.MqttResponse) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.MqttResponse: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      return new $root.messages.MqttResponse();
    };

    /**
     * Creates a plain object from a MqttResponse message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.MqttResponse
     * @static
     * @param {messages.MqttResponse} message MqttResponse
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    MqttResponse.toObject = function () {
      return {};
    };

    /**
     * Converts this MqttResponse to JSON.
     * @function toJSON
     * @memberof messages.MqttResponse
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    MqttResponse.prototype.toJSON = function () {
      return MqttResponse.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for MqttResponse
     * @function getTypeUrl
     * @memberof messages.MqttResponse
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    MqttResponse.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.MqttResponse';
    };

    return MqttResponse;
  })();

  messages.MqttMessageResponse = (function () {
    /**
     * Properties of a MqttMessageResponse.
     * @typedef {Object} messages.MqttMessageResponse.$Properties
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a MqttMessageResponse.
     * @memberof messages
     * @interface IMqttMessageResponse
     * @augments messages.MqttMessageResponse.$Properties
     * @deprecated Use messages.MqttMessageResponse.$Properties instead.
     */

    /**
     * Shape of a MqttMessageResponse.
     * @typedef {messages.MqttMessageResponse.$Properties} messages.MqttMessageResponse.$Shape
     */

    /**
     * Constructs a new MqttMessageResponse.
     * @memberof messages
     * @classdesc Represents a MqttMessageResponse.
     * @constructor
     * @param {messages.MqttMessageResponse.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const MqttMessageResponse = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * Encodes the specified MqttMessageResponse message. Does not implicitly {@link messages.MqttMessageResponse.verify|verify} messages.
     * @function encode
     * @memberof messages.MqttMessageResponse
     * @static
     * @param {messages.MqttMessageResponse.$Properties} message MqttMessageResponse message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    MqttMessageResponse.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a MqttMessageResponse message from the specified reader or buffer.
     * @function decode
     * @memberof messages.MqttMessageResponse
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.MqttMessageResponse & messages.MqttMessageResponse.$Shape} MqttMessageResponse
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    MqttMessageResponse.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.MqttMessageResponse();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        reader.skipType(tag & 7, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a MqttMessageResponse message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.MqttMessageResponse
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.MqttMessageResponse} MqttMessageResponse
     */
    MqttMessageResponse.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.MqttMessageResponse) return object;
      if (!$util.isObject(object))
        throw $TypeError('.messages.MqttMessageResponse: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      return new $root.messages.MqttMessageResponse();
    };

    /**
     * Creates a plain object from a MqttMessageResponse message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.MqttMessageResponse
     * @static
     * @param {messages.MqttMessageResponse} message MqttMessageResponse
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    MqttMessageResponse.toObject = function () {
      return {};
    };

    /**
     * Converts this MqttMessageResponse to JSON.
     * @function toJSON
     * @memberof messages.MqttMessageResponse
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    MqttMessageResponse.prototype.toJSON = function () {
      return MqttMessageResponse.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for MqttMessageResponse
     * @function getTypeUrl
     * @memberof messages.MqttMessageResponse
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    MqttMessageResponse.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.MqttMessageResponse';
    };

    return MqttMessageResponse;
  })();

  messages.MqttMessage = (function () {
    /**
     * Properties of a MqttMessage.
     * @typedef {Object} messages.MqttMessage.$Properties
     * @property {string|null} [topic] MqttMessage topic
     * @property {Uint8Array|null} [message] MqttMessage message
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a MqttMessage.
     * @memberof messages
     * @interface IMqttMessage
     * @augments messages.MqttMessage.$Properties
     * @deprecated Use messages.MqttMessage.$Properties instead.
     */

    /**
     * Shape of a MqttMessage.
     * @typedef {messages.MqttMessage.$Properties} messages.MqttMessage.$Shape
     */

    /**
     * Constructs a new MqttMessage.
     * @memberof messages
     * @classdesc Represents a MqttMessage.
     * @constructor
     * @param {messages.MqttMessage.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const MqttMessage = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * MqttMessage topic.
     * @member {string} topic
     * @memberof messages.MqttMessage
     * @instance
     */
    MqttMessage.prototype.topic = '';

    /**
     * MqttMessage message.
     * @member {Uint8Array} message
     * @memberof messages.MqttMessage
     * @instance
     */
    MqttMessage.prototype.message = $util.newBuffer([]);

    /**
     * Encodes the specified MqttMessage message. Does not implicitly {@link messages.MqttMessage.verify|verify} messages.
     * @function encode
     * @memberof messages.MqttMessage
     * @static
     * @param {messages.MqttMessage.$Properties} message MqttMessage message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    MqttMessage.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.topic != null &&
        $Object.hasOwnProperty.call(message, 'topic') &&
        message.topic !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.topic);
      if (
        message.message != null &&
        $Object.hasOwnProperty.call(message, 'message') &&
        message.message.length
      )
        writer.uint32(/* id 2, wireType 2 =*/ 18).bytes(message.message);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a MqttMessage message from the specified reader or buffer.
     * @function decode
     * @memberof messages.MqttMessage
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.MqttMessage & messages.MqttMessage.$Shape} MqttMessage
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    MqttMessage.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.MqttMessage();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.topic = value;
            else delete message.topic;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            if ((value = reader.bytes()).length) message.message = value;
            else delete message.message;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a MqttMessage message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.MqttMessage
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.MqttMessage} MqttMessage
     */
    MqttMessage.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.MqttMessage) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.MqttMessage: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.MqttMessage();
      if (object.topic != null)
        if (typeof object.topic !== 'string' || object.topic.length)
          message.topic = $String(object.topic);
      if (object.message != null)
        if (object.message.length)
          if (typeof object.message === 'string')
            $util.base64.decode(
              object.message,
              (message.message = $util.newBuffer($util.base64.length(object.message))),
              0,
            );
          else if (object.message.length >= 0) message.message = object.message;
      return message;
    };

    /**
     * Creates a plain object from a MqttMessage message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.MqttMessage
     * @static
     * @param {messages.MqttMessage} message MqttMessage
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    MqttMessage.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.topic = '';
        if (options.bytes === $String) object.message = '';
        else {
          object.message = [];
          if (options.bytes !== $Array) object.message = $util.newBuffer(object.message);
        }
      }
      if (message.topic != null && $Object.hasOwnProperty.call(message, 'topic'))
        object.topic = message.topic;
      if (message.message != null && $Object.hasOwnProperty.call(message, 'message'))
        object.message =
          options.bytes === $String
            ? $util.base64.encode(message.message, 0, message.message.length)
            : options.bytes === $Array
              ? $Array.prototype.slice.call(message.message)
              : message.message;
      return object;
    };

    /**
     * Converts this MqttMessage to JSON.
     * @function toJSON
     * @memberof messages.MqttMessage
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    MqttMessage.prototype.toJSON = function () {
      return MqttMessage.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for MqttMessage
     * @function getTypeUrl
     * @memberof messages.MqttMessage
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    MqttMessage.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.MqttMessage';
    };

    return MqttMessage;
  })();

  messages.VideoBroadcaster = (function () {
    /**
     * Properties of a VideoBroadcaster.
     * @typedef {Object} messages.VideoBroadcaster.$Properties
     * @property {string|null} [video_path] VideoBroadcaster video_path
     * @property {number|null} [camera_id] VideoBroadcaster camera_id
     * @property {string|null} [action] VideoBroadcaster action
     * @property {number|null} [progress] VideoBroadcaster progress
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a VideoBroadcaster.
     * @memberof messages
     * @interface IVideoBroadcaster
     * @augments messages.VideoBroadcaster.$Properties
     * @deprecated Use messages.VideoBroadcaster.$Properties instead.
     */

    /**
     * Shape of a VideoBroadcaster.
     * @typedef {messages.VideoBroadcaster.$Properties} messages.VideoBroadcaster.$Shape
     */

    /**
     * Constructs a new VideoBroadcaster.
     * @memberof messages
     * @classdesc Represents a VideoBroadcaster.
     * @constructor
     * @param {messages.VideoBroadcaster.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const VideoBroadcaster = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * VideoBroadcaster video_path.
     * @member {string} video_path
     * @memberof messages.VideoBroadcaster
     * @instance
     */
    VideoBroadcaster.prototype.video_path = '';

    /**
     * VideoBroadcaster camera_id.
     * @member {number} camera_id
     * @memberof messages.VideoBroadcaster
     * @instance
     */
    VideoBroadcaster.prototype.camera_id = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * VideoBroadcaster action.
     * @member {string} action
     * @memberof messages.VideoBroadcaster
     * @instance
     */
    VideoBroadcaster.prototype.action = '';

    /**
     * VideoBroadcaster progress.
     * @member {number|null|undefined} progress
     * @memberof messages.VideoBroadcaster
     * @instance
     */
    VideoBroadcaster.prototype.progress = null;

    // OneOf field names bound to virtual getters and setters
    let $oneOfFields;

    // Virtual OneOf for proto3 optional field
    $Object.defineProperty(VideoBroadcaster.prototype, '_progress', {
      get: $util.oneOfGetter(($oneOfFields = ['progress'])),
      set: $util.oneOfSetter($oneOfFields),
    });

    /**
     * Encodes the specified VideoBroadcaster message. Does not implicitly {@link messages.VideoBroadcaster.verify|verify} messages.
     * @function encode
     * @memberof messages.VideoBroadcaster
     * @static
     * @param {messages.VideoBroadcaster.$Properties} message VideoBroadcaster message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    VideoBroadcaster.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.video_path != null &&
        $Object.hasOwnProperty.call(message, 'video_path') &&
        message.video_path !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.video_path);
      if (
        message.camera_id != null &&
        $Object.hasOwnProperty.call(message, 'camera_id') &&
        (typeof message.camera_id === 'object'
          ? message.camera_id.low || message.camera_id.high
          : message.camera_id !== 0)
      )
        writer.uint32(/* id 2, wireType 0 =*/ 16).int64(message.camera_id);
      if (
        message.action != null &&
        $Object.hasOwnProperty.call(message, 'action') &&
        message.action !== ''
      )
        writer.uint32(/* id 3, wireType 2 =*/ 26).string(message.action);
      if (message.progress != null && $Object.hasOwnProperty.call(message, 'progress'))
        writer.uint32(/* id 4, wireType 0 =*/ 32).int32(message.progress);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a VideoBroadcaster message from the specified reader or buffer.
     * @function decode
     * @memberof messages.VideoBroadcaster
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.VideoBroadcaster & messages.VideoBroadcaster.$Shape} VideoBroadcaster
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    VideoBroadcaster.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.VideoBroadcaster();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.video_path = value;
            else delete message.video_path;
            continue;
          }
          case 2: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.camera_id = value;
            else delete message.camera_id;
            continue;
          }
          case 3: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.action = value;
            else delete message.action;
            continue;
          }
          case 4: {
            if (wireType !== 0) break;
            message.progress = reader.int32();
            message._progress = 'progress';
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a VideoBroadcaster message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.VideoBroadcaster
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.VideoBroadcaster} VideoBroadcaster
     */
    VideoBroadcaster.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.VideoBroadcaster) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.VideoBroadcaster: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.VideoBroadcaster();
      if (object.video_path != null)
        if (typeof object.video_path !== 'string' || object.video_path.length)
          message.video_path = $String(object.video_path);
      if (object.camera_id != null)
        if (
          typeof object.camera_id === 'object'
            ? object.camera_id.low || object.camera_id.high
            : $Number(object.camera_id) !== 0
        )
          if ($util.Long) message.camera_id = $util.Long.fromValue(object.camera_id, false);
          else if (typeof object.camera_id === 'string')
            message.camera_id = $parseInt(object.camera_id, 10);
          else if (typeof object.camera_id === 'number') message.camera_id = object.camera_id;
          else if (typeof object.camera_id === 'object')
            message.camera_id = new $util.LongBits(
              object.camera_id.low >>> 0,
              object.camera_id.high >>> 0,
            ).toNumber();
      if (object.action != null)
        if (typeof object.action !== 'string' || object.action.length)
          message.action = $String(object.action);
      if (object.progress != null) message.progress = object.progress | 0;
      return message;
    };

    /**
     * Creates a plain object from a VideoBroadcaster message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.VideoBroadcaster
     * @static
     * @param {messages.VideoBroadcaster} message VideoBroadcaster
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    VideoBroadcaster.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.video_path = '';
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.camera_id =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.camera_id =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        object.action = '';
      }
      if (message.video_path != null && $Object.hasOwnProperty.call(message, 'video_path'))
        object.video_path = message.video_path;
      if (message.camera_id != null && $Object.hasOwnProperty.call(message, 'camera_id'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.camera_id =
            typeof message.camera_id === 'number'
              ? $BigInt(message.camera_id)
              : $util.Long.fromBits(
                  message.camera_id.low >>> 0,
                  message.camera_id.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.camera_id === 'number')
          object.camera_id =
            options.longs === $String ? $String(message.camera_id) : message.camera_id;
        else
          object.camera_id =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.camera_id)
              : options.longs === $Number
                ? new $util.LongBits(
                    message.camera_id.low >>> 0,
                    message.camera_id.high >>> 0,
                  ).toNumber()
                : message.camera_id;
      if (message.action != null && $Object.hasOwnProperty.call(message, 'action'))
        object.action = message.action;
      if (message.progress != null && $Object.hasOwnProperty.call(message, 'progress'))
        object.progress = message.progress;
      return object;
    };

    /**
     * Converts this VideoBroadcaster to JSON.
     * @function toJSON
     * @memberof messages.VideoBroadcaster
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    VideoBroadcaster.prototype.toJSON = function () {
      return VideoBroadcaster.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for VideoBroadcaster
     * @function getTypeUrl
     * @memberof messages.VideoBroadcaster
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    VideoBroadcaster.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.VideoBroadcaster';
    };

    return VideoBroadcaster;
  })();

  messages.DownloadReportRequest = (function () {
    /**
     * Properties of a DownloadReportRequest.
     * @typedef {Object} messages.DownloadReportRequest.$Properties
     * @property {string|null} [video_path] DownloadReportRequest video_path
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a DownloadReportRequest.
     * @memberof messages
     * @interface IDownloadReportRequest
     * @augments messages.DownloadReportRequest.$Properties
     * @deprecated Use messages.DownloadReportRequest.$Properties instead.
     */

    /**
     * Shape of a DownloadReportRequest.
     * @typedef {messages.DownloadReportRequest.$Properties} messages.DownloadReportRequest.$Shape
     */

    /**
     * Constructs a new DownloadReportRequest.
     * @memberof messages
     * @classdesc Represents a DownloadReportRequest.
     * @constructor
     * @param {messages.DownloadReportRequest.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const DownloadReportRequest = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * DownloadReportRequest video_path.
     * @member {string} video_path
     * @memberof messages.DownloadReportRequest
     * @instance
     */
    DownloadReportRequest.prototype.video_path = '';

    /**
     * Encodes the specified DownloadReportRequest message. Does not implicitly {@link messages.DownloadReportRequest.verify|verify} messages.
     * @function encode
     * @memberof messages.DownloadReportRequest
     * @static
     * @param {messages.DownloadReportRequest.$Properties} message DownloadReportRequest message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    DownloadReportRequest.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.video_path != null &&
        $Object.hasOwnProperty.call(message, 'video_path') &&
        message.video_path !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.video_path);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a DownloadReportRequest message from the specified reader or buffer.
     * @function decode
     * @memberof messages.DownloadReportRequest
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.DownloadReportRequest & messages.DownloadReportRequest.$Shape} DownloadReportRequest
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    DownloadReportRequest.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.DownloadReportRequest();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.video_path = value;
            else delete message.video_path;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a DownloadReportRequest message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.DownloadReportRequest
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.DownloadReportRequest} DownloadReportRequest
     */
    DownloadReportRequest.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.DownloadReportRequest) return object;
      if (!$util.isObject(object))
        throw $TypeError('.messages.DownloadReportRequest: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.DownloadReportRequest();
      if (object.video_path != null)
        if (typeof object.video_path !== 'string' || object.video_path.length)
          message.video_path = $String(object.video_path);
      return message;
    };

    /**
     * Creates a plain object from a DownloadReportRequest message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.DownloadReportRequest
     * @static
     * @param {messages.DownloadReportRequest} message DownloadReportRequest
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    DownloadReportRequest.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) object.video_path = '';
      if (message.video_path != null && $Object.hasOwnProperty.call(message, 'video_path'))
        object.video_path = message.video_path;
      return object;
    };

    /**
     * Converts this DownloadReportRequest to JSON.
     * @function toJSON
     * @memberof messages.DownloadReportRequest
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    DownloadReportRequest.prototype.toJSON = function () {
      return DownloadReportRequest.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for DownloadReportRequest
     * @function getTypeUrl
     * @memberof messages.DownloadReportRequest
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    DownloadReportRequest.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.DownloadReportRequest';
    };

    return DownloadReportRequest;
  })();

  messages.DownloadReportResponse = (function () {
    /**
     * Properties of a DownloadReportResponse.
     * @typedef {Object} messages.DownloadReportResponse.$Properties
     * @property {string|null} [video_path] DownloadReportResponse video_path
     * @property {number|null} [packet_id] DownloadReportResponse packet_id
     * @property {number|null} [packets] DownloadReportResponse packets
     * @property {Uint8Array|null} [body] DownloadReportResponse body
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of a DownloadReportResponse.
     * @memberof messages
     * @interface IDownloadReportResponse
     * @augments messages.DownloadReportResponse.$Properties
     * @deprecated Use messages.DownloadReportResponse.$Properties instead.
     */

    /**
     * Shape of a DownloadReportResponse.
     * @typedef {messages.DownloadReportResponse.$Properties} messages.DownloadReportResponse.$Shape
     */

    /**
     * Constructs a new DownloadReportResponse.
     * @memberof messages
     * @classdesc Represents a DownloadReportResponse.
     * @constructor
     * @param {messages.DownloadReportResponse.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const DownloadReportResponse = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * DownloadReportResponse video_path.
     * @member {string} video_path
     * @memberof messages.DownloadReportResponse
     * @instance
     */
    DownloadReportResponse.prototype.video_path = '';

    /**
     * DownloadReportResponse packet_id.
     * @member {number} packet_id
     * @memberof messages.DownloadReportResponse
     * @instance
     */
    DownloadReportResponse.prototype.packet_id = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * DownloadReportResponse packets.
     * @member {number} packets
     * @memberof messages.DownloadReportResponse
     * @instance
     */
    DownloadReportResponse.prototype.packets = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * DownloadReportResponse body.
     * @member {Uint8Array} body
     * @memberof messages.DownloadReportResponse
     * @instance
     */
    DownloadReportResponse.prototype.body = $util.newBuffer([]);

    /**
     * Encodes the specified DownloadReportResponse message. Does not implicitly {@link messages.DownloadReportResponse.verify|verify} messages.
     * @function encode
     * @memberof messages.DownloadReportResponse
     * @static
     * @param {messages.DownloadReportResponse.$Properties} message DownloadReportResponse message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    DownloadReportResponse.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.video_path != null &&
        $Object.hasOwnProperty.call(message, 'video_path') &&
        message.video_path !== ''
      )
        writer.uint32(/* id 1, wireType 2 =*/ 10).string(message.video_path);
      if (
        message.packet_id != null &&
        $Object.hasOwnProperty.call(message, 'packet_id') &&
        (typeof message.packet_id === 'object'
          ? message.packet_id.low || message.packet_id.high
          : message.packet_id !== 0)
      )
        writer.uint32(/* id 2, wireType 0 =*/ 16).int64(message.packet_id);
      if (
        message.packets != null &&
        $Object.hasOwnProperty.call(message, 'packets') &&
        (typeof message.packets === 'object'
          ? message.packets.low || message.packets.high
          : message.packets !== 0)
      )
        writer.uint32(/* id 3, wireType 0 =*/ 24).int64(message.packets);
      if (
        message.body != null &&
        $Object.hasOwnProperty.call(message, 'body') &&
        message.body.length
      )
        writer.uint32(/* id 4, wireType 2 =*/ 34).bytes(message.body);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes a DownloadReportResponse message from the specified reader or buffer.
     * @function decode
     * @memberof messages.DownloadReportResponse
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.DownloadReportResponse & messages.DownloadReportResponse.$Shape} DownloadReportResponse
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    DownloadReportResponse.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.DownloadReportResponse();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.video_path = value;
            else delete message.video_path;
            continue;
          }
          case 2: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.packet_id = value;
            else delete message.packet_id;
            continue;
          }
          case 3: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.packets = value;
            else delete message.packets;
            continue;
          }
          case 4: {
            if (wireType !== 2) break;
            if ((value = reader.bytes()).length) message.body = value;
            else delete message.body;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates a DownloadReportResponse message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.DownloadReportResponse
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.DownloadReportResponse} DownloadReportResponse
     */
    DownloadReportResponse.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.DownloadReportResponse) return object;
      if (!$util.isObject(object))
        throw $TypeError('.messages.DownloadReportResponse: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.DownloadReportResponse();
      if (object.video_path != null)
        if (typeof object.video_path !== 'string' || object.video_path.length)
          message.video_path = $String(object.video_path);
      if (object.packet_id != null)
        if (
          typeof object.packet_id === 'object'
            ? object.packet_id.low || object.packet_id.high
            : $Number(object.packet_id) !== 0
        )
          if ($util.Long) message.packet_id = $util.Long.fromValue(object.packet_id, false);
          else if (typeof object.packet_id === 'string')
            message.packet_id = $parseInt(object.packet_id, 10);
          else if (typeof object.packet_id === 'number') message.packet_id = object.packet_id;
          else if (typeof object.packet_id === 'object')
            message.packet_id = new $util.LongBits(
              object.packet_id.low >>> 0,
              object.packet_id.high >>> 0,
            ).toNumber();
      if (object.packets != null)
        if (
          typeof object.packets === 'object'
            ? object.packets.low || object.packets.high
            : $Number(object.packets) !== 0
        )
          if ($util.Long) message.packets = $util.Long.fromValue(object.packets, false);
          else if (typeof object.packets === 'string')
            message.packets = $parseInt(object.packets, 10);
          else if (typeof object.packets === 'number') message.packets = object.packets;
          else if (typeof object.packets === 'object')
            message.packets = new $util.LongBits(
              object.packets.low >>> 0,
              object.packets.high >>> 0,
            ).toNumber();
      if (object.body != null)
        if (object.body.length)
          if (typeof object.body === 'string')
            $util.base64.decode(
              object.body,
              (message.body = $util.newBuffer($util.base64.length(object.body))),
              0,
            );
          else if (object.body.length >= 0) message.body = object.body;
      return message;
    };

    /**
     * Creates a plain object from a DownloadReportResponse message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.DownloadReportResponse
     * @static
     * @param {messages.DownloadReportResponse} message DownloadReportResponse
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    DownloadReportResponse.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        object.video_path = '';
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.packet_id =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.packet_id =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.packets =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.packets =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        if (options.bytes === $String) object.body = '';
        else {
          object.body = [];
          if (options.bytes !== $Array) object.body = $util.newBuffer(object.body);
        }
      }
      if (message.video_path != null && $Object.hasOwnProperty.call(message, 'video_path'))
        object.video_path = message.video_path;
      if (message.packet_id != null && $Object.hasOwnProperty.call(message, 'packet_id'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.packet_id =
            typeof message.packet_id === 'number'
              ? $BigInt(message.packet_id)
              : $util.Long.fromBits(
                  message.packet_id.low >>> 0,
                  message.packet_id.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.packet_id === 'number')
          object.packet_id =
            options.longs === $String ? $String(message.packet_id) : message.packet_id;
        else
          object.packet_id =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.packet_id)
              : options.longs === $Number
                ? new $util.LongBits(
                    message.packet_id.low >>> 0,
                    message.packet_id.high >>> 0,
                  ).toNumber()
                : message.packet_id;
      if (message.packets != null && $Object.hasOwnProperty.call(message, 'packets'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.packets =
            typeof message.packets === 'number'
              ? $BigInt(message.packets)
              : $util.Long.fromBits(
                  message.packets.low >>> 0,
                  message.packets.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.packets === 'number')
          object.packets = options.longs === $String ? $String(message.packets) : message.packets;
        else
          object.packets =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.packets)
              : options.longs === $Number
                ? new $util.LongBits(
                    message.packets.low >>> 0,
                    message.packets.high >>> 0,
                  ).toNumber()
                : message.packets;
      if (message.body != null && $Object.hasOwnProperty.call(message, 'body'))
        object.body =
          options.bytes === $String
            ? $util.base64.encode(message.body, 0, message.body.length)
            : options.bytes === $Array
              ? $Array.prototype.slice.call(message.body)
              : message.body;
      return object;
    };

    /**
     * Converts this DownloadReportResponse to JSON.
     * @function toJSON
     * @memberof messages.DownloadReportResponse
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    DownloadReportResponse.prototype.toJSON = function () {
      return DownloadReportResponse.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for DownloadReportResponse
     * @function getTypeUrl
     * @memberof messages.DownloadReportResponse
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    DownloadReportResponse.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.DownloadReportResponse';
    };

    return DownloadReportResponse;
  })();

  messages.Error = (function () {
    /**
     * Properties of an Error.
     * @typedef {Object} messages.Error.$Properties
     * @property {number|null} [code] Error code
     * @property {string|null} [description] Error description
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */

    /**
     * Properties of an Error.
     * @memberof messages
     * @interface IError
     * @augments messages.Error.$Properties
     * @deprecated Use messages.Error.$Properties instead.
     */

    /**
     * Shape of an Error.
     * @typedef {messages.Error.$Properties} messages.Error.$Shape
     */

    /**
     * Constructs a new Error.
     * @memberof messages
     * @classdesc Represents an Error.
     * @constructor
     * @param {messages.Error.$Properties=} [properties] Properties to set
     * @property {Array.<Uint8Array>} [$unknowns] Unknown fields preserved while decoding when enabled
     */
    const Error = function (properties) {
      if (properties)
        for (let keys = $Object.keys(properties), i = 0; i < keys.length; ++i)
          if (properties[keys[i]] != null && keys[i] !== '__proto__')
            this[keys[i]] = properties[keys[i]];
    };

    /**
     * Error code.
     * @member {number} code
     * @memberof messages.Error
     * @instance
     */
    Error.prototype.code = $util.Long ? $util.Long.fromBits(0, 0, false) : 0;

    /**
     * Error description.
     * @member {string} description
     * @memberof messages.Error
     * @instance
     */
    Error.prototype.description = '';

    /**
     * Encodes the specified Error message. Does not implicitly {@link messages.Error.verify|verify} messages.
     * @function encode
     * @memberof messages.Error
     * @static
     * @param {messages.Error.$Properties} message Error message or plain object to encode
     * @param {$protobuf.Writer} [writer] Writer to encode to
     * @returns {$protobuf.Writer} Writer
     */
    Error.encode = function (message, writer, _depth) {
      if (!writer) writer = $Writer.create();
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      if (
        message.code != null &&
        $Object.hasOwnProperty.call(message, 'code') &&
        (typeof message.code === 'object'
          ? message.code.low || message.code.high
          : message.code !== 0)
      )
        writer.uint32(/* id 1, wireType 0 =*/ 8).int64(message.code);
      if (
        message.description != null &&
        $Object.hasOwnProperty.call(message, 'description') &&
        message.description !== ''
      )
        writer.uint32(/* id 2, wireType 2 =*/ 18).string(message.description);
      if (message.$unknowns != null && $Object.hasOwnProperty.call(message, '$unknowns'))
        for (let i = 0; i < message.$unknowns.length; ++i) writer.raw(message.$unknowns[i]);
      return writer;
    };

    /**
     * Decodes an Error message from the specified reader or buffer.
     * @function decode
     * @memberof messages.Error
     * @static
     * @param {$protobuf.Reader|Uint8Array} reader Reader or buffer to decode from
     * @param {number} [length] Message length if known beforehand
     * @returns {messages.Error & messages.Error.$Shape} Error
     * @throws {Error} If the payload is not a reader or valid buffer
     * @throws {$protobuf.util.ProtocolError} If required fields are missing
     */
    Error.decode = function (reader, length, _end, _depth, _target) {
      if (!(reader instanceof $Reader)) reader = $Reader.create(reader);
      if (_depth === $undefined) _depth = 0;
      if (_depth > $Reader.recursionLimit) throw $Error('max depth exceeded');
      let end, message, value;
      if (length === $undefined) end = reader.len;
      else {
        end = reader.pos + length;
        if (end > reader.len) throw $RangeError('index out of range');
        length = reader.len;
        reader.len = end;
      }
      message = _target || new $root.messages.Error();
      while (reader.pos < end) {
        let start = reader.pos;
        let tag = reader.tag();
        if (tag === _end) {
          _end = $undefined;
          break;
        }
        let wireType = tag & 7;
        switch ((tag >>>= 3)) {
          case 1: {
            if (wireType !== 0) break;
            if (
              typeof (value = reader.int64()) === 'object' ? value.low || value.high : value !== 0
            )
              message.code = value;
            else delete message.code;
            continue;
          }
          case 2: {
            if (wireType !== 2) break;
            if ((value = reader.stringVerify()).length) message.description = value;
            else delete message.description;
            continue;
          }
        }
        reader.skipType(wireType, _depth, tag);
        if (!reader.discardUnknown) {
          $util.makeProp(message, '$unknowns', false);
          (message.$unknowns || (message.$unknowns = [])).push(reader.raw(start, reader.pos));
        }
      }
      if (length !== $undefined) {
        if (reader.pos !== end) throw $RangeError('index out of range');
        reader.len = length;
      }
      if (_end !== $undefined) throw $Error('missing end group');
      return message;
    };

    /**
     * Creates an Error message from a plain object. Also converts values to their respective internal types.
     * @function fromObject
     * @memberof messages.Error
     * @static
     * @param {Object.<string,*>} object Plain object
     * @returns {messages.Error} Error
     */
    Error.fromObject = function (object, _depth) {
      if (object instanceof $root.messages.Error) return object;
      if (!$util.isObject(object)) throw $TypeError('.messages.Error: object expected');
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let message = new $root.messages.Error();
      if (object.code != null)
        if (
          typeof object.code === 'object'
            ? object.code.low || object.code.high
            : $Number(object.code) !== 0
        )
          if ($util.Long) message.code = $util.Long.fromValue(object.code, false);
          else if (typeof object.code === 'string') message.code = $parseInt(object.code, 10);
          else if (typeof object.code === 'number') message.code = object.code;
          else if (typeof object.code === 'object')
            message.code = new $util.LongBits(
              object.code.low >>> 0,
              object.code.high >>> 0,
            ).toNumber();
      if (object.description != null)
        if (typeof object.description !== 'string' || object.description.length)
          message.description = $String(object.description);
      return message;
    };

    /**
     * Creates a plain object from an Error message. Also converts values to other types if specified.
     * @function toObject
     * @memberof messages.Error
     * @static
     * @param {messages.Error} message Error
     * @param {$protobuf.IConversionOptions} [options] Conversion options
     * @returns {Object.<string,*>} Plain object
     */
    Error.toObject = function (message, options, _depth) {
      if (!options) options = {};
      if (_depth === $undefined) _depth = 0;
      if (_depth > $util.recursionLimit) throw $Error('max depth exceeded');
      let object = {};
      if (options.defaults) {
        if ($util.Long) {
          let long = new $util.Long(0, 0, false);
          object.code =
            options.longs === $String
              ? long.toString()
              : options.longs === $Number
                ? long.toNumber()
                : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                  ? long.toBigInt()
                  : long;
        } else
          object.code =
            options.longs === $String
              ? '0'
              : typeof $BigInt !== 'undefined' && options.longs === $BigInt
                ? $BigInt('0')
                : 0;
        object.description = '';
      }
      if (message.code != null && $Object.hasOwnProperty.call(message, 'code'))
        if (typeof $BigInt !== 'undefined' && options.longs === $BigInt)
          object.code =
            typeof message.code === 'number'
              ? $BigInt(message.code)
              : $util.Long.fromBits(
                  message.code.low >>> 0,
                  message.code.high >>> 0,
                  false,
                ).toBigInt();
        else if (typeof message.code === 'number')
          object.code = options.longs === $String ? $String(message.code) : message.code;
        else
          object.code =
            options.longs === $String
              ? $util.Long.prototype.toString.call(message.code)
              : options.longs === $Number
                ? new $util.LongBits(message.code.low >>> 0, message.code.high >>> 0).toNumber()
                : message.code;
      if (message.description != null && $Object.hasOwnProperty.call(message, 'description'))
        object.description = message.description;
      return object;
    };

    /**
     * Converts this Error to JSON.
     * @function toJSON
     * @memberof messages.Error
     * @instance
     * @returns {Object.<string,*>} JSON object
     */
    Error.prototype.toJSON = function () {
      return Error.toObject(this, $protobuf.util.toJSONOptions);
    };

    /**
     * Gets the type url for Error
     * @function getTypeUrl
     * @memberof messages.Error
     * @static
     * @param {string} [prefix] Custom type url prefix, defaults to `"type.googleapis.com"`
     * @returns {string} The type url
     */
    Error.getTypeUrl = function (prefix) {
      if (prefix === $undefined) prefix = 'type.googleapis.com';
      return prefix + '/messages.Error';
    };

    return Error;
  })();

  return messages;
})());

export { $root as default };
