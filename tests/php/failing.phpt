--TEST--
A gRPC status from the service is thrown as an Exception with code 0 and the JSON error
--SKIPIF--
<?php if (!getenv('ZUD_TEST_FAILING_PORT')) die('skip no test service'); ?>
--FILE--
<?php
$c = new zud_adevoded_client(getenv('ZUD_TEST_HOST'), (int) getenv('ZUD_TEST_FAILING_PORT'), getenv('ZUD_TEST_CERT'));
try {
    $c->list_boreholes('["", ["u", [], null]]');
    echo "no error\n";
} catch (Exception $e) {
    echo get_class($e), ' ', $e->getCode(), ' ', $e->getMessage(), "\n";
}
?>
--EXPECT--
Exception 0 {"kind":"NotFound","message":"no \"boreholes\" here"}
