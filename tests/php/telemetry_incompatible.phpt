--TEST--
An OPENTELEMETRY value of neither form: the notice and the value on standard error, without a line end, so the next text continues that line
--FILE--
<?php
putenv('LOGGING');
putenv('OPENTELEMETRY=OTLP://127.0.0.1:9');
try {
    new zud_adevoded_client('a:b', 1);
} catch (Exception $e) {
    fwrite(STDERR, "|next: " . json_decode($e->getMessage())->message . "\n");
}
?>
--EXPECT--
Incompatible opentelemetry setup: OTLP://127.0.0.1:9|next: invalid authority
