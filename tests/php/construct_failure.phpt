--TEST--
A failed constructor throws the JSON error and leaves the object without a client
--FILE--
<?php
// A loopback port that nothing listens on.
$server = stream_socket_server('tcp://127.0.0.1:0');
$port = (int) substr(strrchr(stream_socket_get_name($server, false), ':'), 1);
fclose($server);

foreach ([[$port, null, null], [$port, null, '{"type": "unknown"}'], [$port, "\xff", null]] as [$p, $cert, $proxy]) {
    try {
        $c = new zud_adevoded_client('127.0.0.1', $p, $cert, $proxy);
        echo "no error\n";
    } catch (Exception $e) {
        $error = json_decode($e->getMessage(), true);
        echo get_class($e), ' ', $e->getCode(), ' ', $error['kind'], ' ', $error['message'] === '' ? 'empty' : 'message', "\n";
        if ($error['kind'] === 'InvalidArgument') echo $error['message'], "\n";
    }
}
$c = (new ReflectionClass('zud_adevoded_client'))->newInstanceWithoutConstructor();
try {
    $c->__construct('127.0.0.1', $port);
} catch (Exception $e) {
    echo "failed\n";
}
try {
    $c->list_boreholes('{"credentials": ["u", [], null]}');
} catch (Exception $e) {
    echo $e->getMessage(), "\n";
}
?>
--EXPECT--
Exception 0 Internal message
Exception 0 InvalidArgument message
proxy has an unexpected JSON format
Exception 0 InvalidArgument message
cert_file contains invalid UTF-8
failed
{"kind":"InvalidArgument","message":"client is a nullptr"}
