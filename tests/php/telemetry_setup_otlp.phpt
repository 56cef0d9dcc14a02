--TEST--
OPENTELEMETRY=otlp://...: the first client's creation writes "SETUP OTLP" and a line end on standard error, with LOGGING unset too; later ones write nothing
--FILE--
<?php
putenv('LOGGING');
putenv('OPENTELEMETRY=otlp://127.0.0.1:9');
// 'a:b' fails before anything connects; telemetry starts first all the same.
foreach ([1, 2] as $n) {
    try {
        new zud_adevoded_client('a:b', 1);
    } catch (Exception $e) {
        fwrite(STDERR, "client $n: " . json_decode($e->getMessage())->message . "\n");
    }
}
?>
--EXPECT--
SETUP OTLP
client 1: invalid authority
client 2: invalid authority
